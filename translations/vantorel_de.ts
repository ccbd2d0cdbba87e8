<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>Link</name>
    <message>
        <source>Could not open serial port</source>
        <translation>Serielle Schnittstelle konnte nicht geöffnet werden</translation>
    </message>
    <message>
        <source>No contact with the Lego Brick</source>
        <translation>Keine Verbindung zum Lego-Baustein</translation>
    </message>
    <message>
        <source>Send error</source>
        <translation>Sendefehler</translation>
    </message>
    <message>
        <source>Checksum error</source>
        <translation>Prüfsummenfehler</translation>
    </message>
    <message>
        <source>Synch error</source>
        <translation>Synchronisationsfehler</translation>
    </message>
    <message>
        <source>Stopped!</source>
        <translation>Gestoppt!</translation>
    </message>
    <message>
        <source>%1 is in use by another program; close that program and connect again.</source>
        <translation>%1 wird von einem anderen Programm benutzt; schließen Sie dieses Programm und verbinden Sie erneut.</translation>
    </message>
    <message>
        <source>No port is named: type one or pick one from the list.</source>
        <translation>Keine Schnittstelle angegeben: Geben Sie eine ein oder wählen Sie eine aus der Liste.</translation>
    </message>
    <message>
        <source>There is no port %1. Check that the USB adapter is plugged in.</source>
        <translation>Die Schnittstelle %1 gibt es nicht. Prüfen Sie, ob der USB-Adapter eingesteckt ist.</translation>
    </message>
    <message>
        <source>There is no port %1.</source>
        <translation>Die Schnittstelle %1 gibt es nicht.</translation>
    </message>
    <message>
        <source>The port name is too long for the system: %1 bytes.</source>
        <translation>Der Name der Schnittstelle ist für das System zu lang: %1 Bytes.</translation>
    </message>
    <message>
        <source>A port name cannot hold a NUL character.</source>
        <translation>Ein Schnittstellenname darf kein NUL-Zeichen enthalten.</translation>
    </message>
    <message>
        <source>%1 is a folder, not a serial port.</source>
        <translation>%1 ist ein Ordner, keine serielle Schnittstelle.</translation>
    </message>
    <message>
        <source>%1 is a regular file, not a serial port.</source>
        <translation>%1 ist eine gewöhnliche Datei, keine serielle Schnittstelle.</translation>
    </message>
    <message>
        <source>%1 is a pipe, not a serial port.</source>
        <translation>%1 ist eine Pipe, keine serielle Schnittstelle.</translation>
    </message>
    <message>
        <source>%1 is a socket, not a serial port.</source>
        <translation>%1 ist ein Socket, keine serielle Schnittstelle.</translation>
    </message>
    <message>
        <source>%1 is not a serial port.</source>
        <translation>%1 ist keine serielle Schnittstelle.</translation>
    </message>
    <message>
        <source>No permission to open %1: add your user to the group %2, which owns the port (sudo usermod -aG %2 $USER), then log in again.</source>
        <translation>Keine Berechtigung, %1 zu öffnen: Fügen Sie Ihren Benutzer der Gruppe %2 hinzu, der die Schnittstelle gehört (sudo usermod -aG %2 $USER), und melden Sie sich dann neu an.</translation>
    </message>
    <message>
        <source>No permission to open %1: only its owner, %2, may open it; ask the administrator to grant you access (for a USB adapter, a udev rule).</source>
        <translation>Keine Berechtigung, %1 zu öffnen: Nur der Besitzer, %2, darf sie öffnen; bitten Sie den Administrator um Zugriff (bei einem USB-Adapter eine udev-Regel).</translation>
    </message>
</context>
<context>
    <name>PortList</name>
    <message>
        <source>Made by %1</source>
        <translation>Hersteller: %1</translation>
    </message>
    <message>
        <source>Serial number %1</source>
        <translation>Seriennummer %1</translation>
    </message>
    <message>
        <source>Simulated box (%1)</source>
        <translation>Simulierte Box (%1)</translation>
    </message>
    <message>
        <source>vantorel-boxsim on %1</source>
        <translation>vantorel-boxsim auf %1</translation>
    </message>
</context>
<context>
    <name>window::EntryPreview</name>
    <message>
        <source>Odd number of hex digits: Send sends nothing</source>
        <translation>Ungerade Anzahl Hex-Ziffern: Senden sendet nichts</translation>
    </message>
    <message>
        <source>No hex digit: Send sends nothing</source>
        <translation>Keine Hex-Ziffer: Senden sendet nichts</translation>
    </message>
    <message>
        <source>Sends 1 byte: %1</source>
        <translation>Sendet 1 Byte: %1</translation>
    </message>
    <message numerus="yes">
        <source>Sends %n bytes: %1</source>
        <translation>
            <numerusform>Sendet %n Byte: %1</numerusform>
            <numerusform>Sendet %n Bytes: %1</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>window::HelpWindow</name>
    <message>
        <source>&lt;p&gt;&lt;b&gt;Vantorel %1&lt;/b&gt; (commit %2)&lt;/p&gt;&lt;p&gt;Drives the Lego Control Box on a serial port.&lt;/p&gt;&lt;p&gt;Vantorel is free software: you can redistribute it and/or modify it under the terms of the GNU General Public License as published by the Free Software Foundation, either version 3 of the License, or (at your option) any later version (GPL-3.0-or-later). It comes with no warranty. The licence&apos;s text follows.&lt;/p&gt;&lt;p&gt;The manual pages: &lt;tt&gt;man vantorel&lt;/tt&gt; and &lt;tt&gt;man vantorel-boxsim&lt;/tt&gt; (installed in /usr/share/man/man1 by the package).&lt;/p&gt;</source>
        <translation>&lt;p&gt;&lt;b&gt;Vantorel %1&lt;/b&gt; (Commit %2)&lt;/p&gt;&lt;p&gt;Steuert die Lego Control Box über eine serielle Schnittstelle.&lt;/p&gt;&lt;p&gt;Vantorel ist freie Software: Sie können sie unter den Bedingungen der GNU General Public License, wie von der Free Software Foundation veröffentlicht, weitergeben und/oder verändern, entweder gemäß Version 3 der Lizenz oder (nach Ihrer Wahl) jeder späteren Version (GPL-3.0-or-later). Sie wird ohne jede Gewährleistung bereitgestellt. Es folgt der Text der Lizenz (englisch).&lt;/p&gt;&lt;p&gt;Die Handbuchseiten: &lt;tt&gt;man vantorel&lt;/tt&gt; und &lt;tt&gt;man vantorel-boxsim&lt;/tt&gt; (vom Paket in /usr/share/man/man1 installiert).&lt;/p&gt;</translation>
    </message>
    <message>
        <source>Licence</source>
        <translation>Lizenz</translation>
    </message>
    <message>
        <source>Vantorel help</source>
        <translation>Vantorel-Hilfe</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>About Vantorel</source>
        <translation>Über Vantorel</translation>
    </message>
</context>
<context>
    <name>window::LogList</name>
    <message>
        <source>1 new line: back to the end</source>
        <translation>1 neue Zeile: zurück zum Ende</translation>
    </message>
    <message numerus="yes">
        <source>%n new lines: back to the end</source>
        <translation>
            <numerusform>%n neue Zeile: zurück zum Ende</numerusform>
            <numerusform>%n neue Zeilen: zurück zum Ende</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>window::LogPage</name>
    <message>
        <source>Find in the log</source>
        <translation>Im Protokoll suchen</translation>
    </message>
    <message>
        <source>Previous</source>
        <translation>Vorheriger</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Nächster</translation>
    </message>
    <message>
        <source>Close the find bar (Esc)</source>
        <translation>Suchleiste schließen (Esc)</translation>
    </message>
    <message>
        <source>Find...</source>
        <translation>Suchen...</translation>
    </message>
    <message>
        <source>Save as...</source>
        <translation>Speichern unter...</translation>
    </message>
    <message>
        <source>Find next</source>
        <translation>Weitersuchen</translation>
    </message>
    <message>
        <source>Find previous</source>
        <translation>Rückwärts suchen</translation>
    </message>
    <message>
        <source>Not found</source>
        <translation>Nicht gefunden</translation>
    </message>
    <message>
        <source>Save the log</source>
        <translation>Protokoll speichern</translation>
    </message>
    <message>
        <source>Text files (*.txt);;All files (*)</source>
        <translation>Textdateien (*.txt);;Alle Dateien (*)</translation>
    </message>
    <message>
        <source>Could not save the log to %1</source>
        <translation>Das Protokoll konnte nicht in %1 gespeichert werden</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
    <message>
        <source>Select all</source>
        <translation>Alles auswählen</translation>
    </message>
    <message>
        <source>Show times</source>
        <translation>Uhrzeiten anzeigen</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Leeren</translation>
    </message>
    <message>
        <source>Go to the end</source>
        <translation>Zum Ende</translation>
    </message>
    <message>
        <source>Log to file…</source>
        <translation>In Datei protokollieren…</translation>
    </message>
    <message>
        <source>Stop logging to file</source>
        <translation>Protokollieren in Datei beenden</translation>
    </message>
    <message>
        <source>Log to file</source>
        <translation>In Datei protokollieren</translation>
    </message>
    <message>
        <source>Text files (*.txt)</source>
        <translation>Textdateien (*.txt)</translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation>Alle Dateien (*)</translation>
    </message>
    <message>
        <source>The log already holds lines. Write them to the file first, so that it holds the whole session?</source>
        <translation>Das Protokoll enthält schon Zeilen. Sollen sie zuerst in die Datei geschrieben werden, damit sie die ganze Sitzung enthält?</translation>
    </message>
    <message>
        <source>Logging to %1</source>
        <translation>Protokoll in %1</translation>
    </message>
    <message>
        <source>Every line is written to %1 as it arrives</source>
        <translation>Jede Zeile wird bei ihrem Eintreffen in %1 geschrieben</translation>
    </message>
    <message>
        <source>Log</source>
        <translation>Protokoll</translation>
    </message>
    <message>
        <source>Show sent bytes</source>
        <translation>Gesendete Bytes zeigen</translation>
    </message>
</context>
<context>
    <name>window::PlotPage</name>
    <message>
        <source>10 s</source>
        <translation>10 s</translation>
    </message>
    <message>
        <source>1 min</source>
        <translation>1 min</translation>
    </message>
    <message>
        <source>10 min</source>
        <translation>10 min</translation>
    </message>
    <message>
        <source>PNG image (*.png)</source>
        <translation>PNG-Bild (*.png)</translation>
    </message>
    <message>
        <source>SVG image (*.svg)</source>
        <translation>SVG-Bild (*.svg)</translation>
    </message>
    <message>
        <source>Inputs over time</source>
        <translation>Eingänge im Zeitverlauf</translation>
    </message>
    <message>
        <source>Span:</source>
        <translation>Zeitraum:</translation>
    </message>
    <message>
        <source>Span</source>
        <translation>Zeitraum</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Angles</source>
        <translation>Winkel</translation>
    </message>
    <message>
        <source>Save picture…</source>
        <translation>Bild speichern…</translation>
    </message>
    <message>
        <source>Record…</source>
        <translation>Aufzeichnen…</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Save picture</source>
        <translation>Bild speichern</translation>
    </message>
    <message>
        <source>Vantorel: the inputs over time</source>
        <translation>Vantorel: die Eingänge im Zeitverlauf</translation>
    </message>
    <message>
        <source>Could not save the picture to %1</source>
        <translation>Das Bild konnte nicht in %1 gespeichert werden</translation>
    </message>
    <message>
        <source>Spans</source>
        <translation>Zeiträume</translation>
    </message>
    <message>
        <source>1 row</source>
        <translation>1 Zeile</translation>
    </message>
    <message>
        <source>%1 rows</source>
        <translation>%1 Zeilen</translation>
    </message>
    <message>
        <source>%1: %2, %3, %4</source>
        <translation>%1: %2, %3, %4</translation>
    </message>
    <message>
        <source>Recording to %1</source>
        <translation>Aufzeichnung in %1</translation>
    </message>
    <message>
        <source>Time:</source>
        <translation>Zeit:</translation>
    </message>
    <message>
        <source>Time axis</source>
        <translation>Zeitachse</translation>
    </message>
    <message>
        <source>Time axes</source>
        <translation>Zeitachsen</translation>
    </message>
    <message>
        <source>Seconds back</source>
        <translation>Sekunden zurück</translation>
    </message>
    <message>
        <source>Time of day</source>
        <translation>Uhrzeit</translation>
    </message>
    <message>
        <source>%1 × %2 pixels (%3 × the screen)</source>
        <translation>%1 × %2 Pixel (%3 × Bildschirm)</translation>
    </message>
    <message>
        <source>Picture size</source>
        <translation>Bildgröße</translation>
    </message>
    <message>
        <source>Size of the image:</source>
        <translation>Größe des Bildes:</translation>
    </message>
</context>
<context>
    <name>window::SaveFile</name>
    <message>
        <source>%1 is a device, a pipe or a socket, not a file.</source>
        <translation>%1 ist ein Gerät, eine Pipe oder ein Socket, keine Datei.</translation>
    </message>
</context>
<context>
    <name>window::SendProgress</name>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Cancel the send</source>
        <translation>Senden abbrechen</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation>%1 von %2</translation>
    </message>
    <message numerus="yes">
        <source>%1 of %n bytes sent</source>
        <translation>
            <numerusform>%1 von %n Byte gesendet</numerusform>
            <numerusform>%1 von %n Bytes gesendet</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>window::StripChart</name>
    <message>
        <source>In%1</source>
        <translation>E%1</translation>
    </message>
    <message>
        <source>Value (0..1023)</source>
        <translation>Wert (0..1023)</translation>
    </message>
    <message>
        <source>Angle (0..15), dashed</source>
        <translation>Winkel (0..15), gestrichelt</translation>
    </message>
    <message>
        <source>Time (s, 0 = when paused)</source>
        <translation>Zeit (s, 0 = bei Pause)</translation>
    </message>
    <message>
        <source>Time (s, 0 = now)</source>
        <translation>Zeit (s, 0 = jetzt)</translation>
    </message>
    <message>
        <source>Time of day (%1 to %2)</source>
        <translation>Uhrzeit (%1 bis %2)</translation>
    </message>
    <message>
        <source>Time of day</source>
        <translation>Uhrzeit</translation>
    </message>
    <message>
        <source>%1 s</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>%1 min</source>
        <translation>%1 min</translation>
    </message>
    <message>
        <source>%1 min %2 s</source>
        <translation>%1 min %2 s</translation>
    </message>
    <message>
        <source>%1 %2 to %3 %4</source>
        <translation>%1 %2 bis %3 %4</translation>
    </message>
    <message>
        <source>%1, %2 to %3</source>
        <translation>%1, %2 bis %3</translation>
    </message>
    <message>
        <source>no input shown</source>
        <translation>kein Eingang angezeigt</translation>
    </message>
    <message>
        <source>%1 (span %2): values of %3, angles dashed</source>
        <translation>%1 (Zeitraum %2): Werte von %3, Winkel gestrichelt</translation>
    </message>
    <message>
        <source>%1 (span %2): values of %3</source>
        <translation>%1 (Zeitraum %2): Werte von %3</translation>
    </message>
    <message>
        <source>%1 angle %2 at %3</source>
        <translation>%1 Winkel %2 um %3</translation>
    </message>
    <message>
        <source>%1 value %2 at %3</source>
        <translation>%1 Wert %2 um %3</translation>
    </message>
    <message>
        <source>value, left axis</source>
        <translation>Wert, linke Achse</translation>
    </message>
    <message>
        <source>angle, right axis</source>
        <translation>Winkel, rechte Achse</translation>
    </message>
    <message>
        <source>shown</source>
        <translation>angezeigt</translation>
    </message>
    <message>
        <source>hidden</source>
        <translation>ausgeblendet</translation>
    </message>
    <message>
        <source>no reading yet</source>
        <translation>noch kein Messwert</translation>
    </message>
    <message>
        <source>%1, angle %2</source>
        <translation>%1, Winkel %2</translation>
    </message>
</context>
<context>
    <name>window::TForm1</name>
    <message>
        <source>Connect</source>
        <translation>Verbinden</translation>
    </message>
    <message>
        <source>Help (F1)</source>
        <translation>Hilfe (F1)</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>Log</source>
        <translation>Protokoll</translation>
    </message>
    <message>
        <source>In/Out</source>
        <translation>Ein-/Ausgänge</translation>
    </message>
    <message>
        <source>Plot</source>
        <translation>Diagramm</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>Wert</translation>
    </message>
    <message>
        <source>Angle</source>
        <translation>Winkel</translation>
    </message>
    <message>
        <source>On/Off</source>
        <translation>Ein/Aus</translation>
    </message>
    <message>
        <source>Power</source>
        <translation>Leistung</translation>
    </message>
    <message>
        <source> L / R</source>
        <translation> L / R</translation>
    </message>
    <message>
        <source>In%1</source>
        <translation>E%1</translation>
    </message>
    <message>
        <source>Input %1 on</source>
        <translation>Eingang %1 ein</translation>
    </message>
    <message>
        <source>Input %1 value</source>
        <translation>Wert von Eingang %1</translation>
    </message>
    <message>
        <source>Input %1 angle</source>
        <translation>Winkel von Eingang %1</translation>
    </message>
    <message>
        <source>Output %1 on</source>
        <translation>Ausgang %1 ein</translation>
    </message>
    <message>
        <source>Output %1 power</source>
        <translation>Leistung von Ausgang %1</translation>
    </message>
    <message>
        <source>Output %1 direction</source>
        <translation>Drehrichtung von Ausgang %1</translation>
    </message>
    <message>
        <source>Stop Button</source>
        <translation>Stopptaste</translation>
    </message>
    <message>
        <source>Bytes to send, in hexadecimal</source>
        <translation>Zu sendende Bytes, hexadezimal</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Senden</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>Trennen</translation>
    </message>
    <message>
        <source>R</source>
        <comment>direction: right</comment>
        <translation>R</translation>
    </message>
    <message>
        <source>L</source>
        <comment>direction: left</comment>
        <translation>L</translation>
    </message>
    <message>
        <source>right</source>
        <translation>rechts</translation>
    </message>
    <message>
        <source>left</source>
        <translation>links</translation>
    </message>
    <message>
        <source>Automation: %1</source>
        <translation>Automatisierung: %1</translation>
    </message>
    <message>
        <source>Scripts reach this window at %1</source>
        <translation>Skripte erreichen dieses Fenster unter %1</translation>
    </message>
    <message>
        <source>Record to</source>
        <translation>Aufzeichnen in</translation>
    </message>
    <message>
        <source>CSV files (*.csv)</source>
        <translation>CSV-Dateien (*.csv)</translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation>Alle Dateien (*)</translation>
    </message>
    <message>
        <source>Recording stopped</source>
        <translation>Aufzeichnung beendet</translation>
    </message>
    <message>
        <source>Logging to file stopped</source>
        <translation>Protokollieren in Datei beendet</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>Schnittstelle</translation>
    </message>
    <message>
        <source>Ports</source>
        <translation>Schnittstellen</translation>
    </message>
    <message>
        <source>Connecting…</source>
        <translation>Verbinde…</translation>
    </message>
    <message>
        <source>Reconnect</source>
        <translation>Neu verbinden</translation>
    </message>
    <message>
        <source>When the box is lost, connect again by itself, once a second, until it answers or you click Disconnect</source>
        <translation>Geht die Verbindung zur Box verloren, jede Sekunde selbst neu verbinden, bis sie antwortet oder Sie auf Trennen klicken</translation>
    </message>
    <message>
        <source>Lost contact at %1, reconnecting…</source>
        <translation>Verbindung um %1 verloren, verbinde neu…</translation>
    </message>
    <message>
        <source>Lost contact at %1, reconnecting… (following %2)</source>
        <translation>Verbindung um %1 verloren, verbinde neu… (folge %2)</translation>
    </message>
    <message>
        <source>Reconnected at %1 after %2 s</source>
        <translation>Um %1 nach %2 s wieder verbunden</translation>
    </message>
    <message>
        <source>● %1</source>
        <translation>● %1</translation>
    </message>
    <message>
        <source>Recording to %1</source>
        <translation>Aufzeichnung in %1</translation>
    </message>
    <message>
        <source>%1, recording</source>
        <translation>%1, Aufzeichnung läuft</translation>
    </message>
</context>
</TS>
