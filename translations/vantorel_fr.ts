<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>Link</name>
    <message>
        <source>Could not open serial port</source>
        <translation>Impossible d&apos;ouvrir le port série</translation>
    </message>
    <message>
        <source>No contact with the Lego Brick</source>
        <translation>Pas de contact avec la brique Lego</translation>
    </message>
    <message>
        <source>Send error</source>
        <translation>Erreur d&apos;envoi</translation>
    </message>
    <message>
        <source>Checksum error</source>
        <translation>Erreur de somme de contrôle</translation>
    </message>
    <message>
        <source>Synch error</source>
        <translation>Erreur de synchronisation</translation>
    </message>
    <message>
        <source>Stopped!</source>
        <translation>Arrêté&#xa0;!</translation>
    </message>
    <message>
        <source>%1 is in use by another program; close that program and connect again.</source>
        <translation>%1 est utilisé par un autre programme&#xa0;; fermez ce programme et connectez-vous à nouveau.</translation>
    </message>
    <message>
        <source>No port is named: type one or pick one from the list.</source>
        <translation>Aucun port n&apos;est indiqué&#xa0;: saisissez-en un ou choisissez-le dans la liste.</translation>
    </message>
    <message>
        <source>There is no port %1. Check that the USB adapter is plugged in.</source>
        <translation>Le port %1 n&apos;existe pas. Vérifiez que l&apos;adaptateur USB est bien branché.</translation>
    </message>
    <message>
        <source>There is no port %1.</source>
        <translation>Le port %1 n&apos;existe pas.</translation>
    </message>
    <message>
        <source>The port name is too long for the system: %1 bytes.</source>
        <translation>Le nom du port est trop long pour le système&#xa0;: %1 octets.</translation>
    </message>
    <message>
        <source>A port name cannot hold a NUL character.</source>
        <translation>Un nom de port ne peut pas contenir de caractère NUL.</translation>
    </message>
    <message>
        <source>%1 is a folder, not a serial port.</source>
        <translation>%1 est un dossier, pas un port série.</translation>
    </message>
    <message>
        <source>%1 is a regular file, not a serial port.</source>
        <translation>%1 est un fichier ordinaire, pas un port série.</translation>
    </message>
    <message>
        <source>%1 is a pipe, not a serial port.</source>
        <translation>%1 est un tube, pas un port série.</translation>
    </message>
    <message>
        <source>%1 is a socket, not a serial port.</source>
        <translation>%1 est un socket, pas un port série.</translation>
    </message>
    <message>
        <source>%1 is not a serial port.</source>
        <translation>%1 n&apos;est pas un port série.</translation>
    </message>
    <message>
        <source>No permission to open %1: add your user to the group %2, which owns the port (sudo usermod -aG %2 $USER), then log in again.</source>
        <translation>Pas l&apos;autorisation d&apos;ouvrir %1&#xa0;: ajoutez votre utilisateur au groupe %2, propriétaire du port (sudo usermod -aG %2 $USER), puis reconnectez-vous à votre session.</translation>
    </message>
    <message>
        <source>No permission to open %1: only its owner, %2, may open it; ask the administrator to grant you access (for a USB adapter, a udev rule).</source>
        <translation>Pas l&apos;autorisation d&apos;ouvrir %1&#xa0;: seul son propriétaire, %2, peut l&apos;ouvrir&#xa0;; demandez l&apos;accès à l&apos;administrateur (pour un adaptateur USB, une règle udev).</translation>
    </message>
</context>
<context>
    <name>PortList</name>
    <message>
        <source>Made by %1</source>
        <translation>Fabricant&#xa0;: %1</translation>
    </message>
    <message>
        <source>Serial number %1</source>
        <translation>Numéro de série %1</translation>
    </message>
    <message>
        <source>Simulated box (%1)</source>
        <translation>Boîtier simulé (%1)</translation>
    </message>
    <message>
        <source>vantorel-boxsim on %1</source>
        <translation>vantorel-boxsim sur %1</translation>
    </message>
</context>
<context>
    <name>window::EntryPreview</name>
    <message>
        <source>Odd number of hex digits: Send sends nothing</source>
        <translation>Nombre impair de chiffres hexa&#xa0;: rien n&apos;est envoyé</translation>
    </message>
    <message>
        <source>No hex digit: Send sends nothing</source>
        <translation>Aucun chiffre hexa&#xa0;: rien n&apos;est envoyé</translation>
    </message>
    <message>
        <source>Sends 1 byte: %1</source>
        <translation>Envoie 1 octet&#xa0;: %1</translation>
    </message>
    <message numerus="yes">
        <source>Sends %n bytes: %1</source>
        <translation>
            <numerusform>Envoie %n octet&#xa0;: %1</numerusform>
            <numerusform>Envoie %n octets&#xa0;: %1</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>window::HelpWindow</name>
    <message>
        <source>&lt;p&gt;&lt;b&gt;Vantorel %1&lt;/b&gt; (commit %2)&lt;/p&gt;&lt;p&gt;Drives the Lego Control Box on a serial port.&lt;/p&gt;&lt;p&gt;Vantorel is free software: you can redistribute it and/or modify it under the terms of the GNU General Public License as published by the Free Software Foundation, either version 3 of the License, or (at your option) any later version (GPL-3.0-or-later). It comes with no warranty. The licence&apos;s text follows.&lt;/p&gt;&lt;p&gt;The manual pages: &lt;tt&gt;man vantorel&lt;/tt&gt; and &lt;tt&gt;man vantorel-boxsim&lt;/tt&gt; (installed in /usr/share/man/man1 by the package).&lt;/p&gt;</source>
        <translation>&lt;p&gt;&lt;b&gt;Vantorel %1&lt;/b&gt; (commit %2)&lt;/p&gt;&lt;p&gt;Pilote la Lego Control Box par un port série.&lt;/p&gt;&lt;p&gt;Vantorel est un logiciel libre&#xa0;: vous pouvez le redistribuer et/ou le modifier selon les termes de la GNU General Public License telle que publiée par la Free Software Foundation, soit la version 3 de la licence, soit (à votre choix) toute version ultérieure (GPL-3.0-or-later). Il est fourni sans aucune garantie. Le texte de la licence (en anglais) suit.&lt;/p&gt;&lt;p&gt;Les pages de manuel&#xa0;: &lt;tt&gt;man vantorel&lt;/tt&gt; et &lt;tt&gt;man vantorel-boxsim&lt;/tt&gt; (installées dans /usr/share/man/man1 par le paquet).&lt;/p&gt;</translation>
    </message>
    <message>
        <source>Licence</source>
        <translation>Licence</translation>
    </message>
    <message>
        <source>Vantorel help</source>
        <translation>Aide de Vantorel</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Aide</translation>
    </message>
    <message>
        <source>About Vantorel</source>
        <translation>À propos de Vantorel</translation>
    </message>
</context>
<context>
    <name>window::LogList</name>
    <message>
        <source>1 new line: back to the end</source>
        <translation>1 nouvelle ligne&#xa0;: retour à la fin</translation>
    </message>
    <message numerus="yes">
        <source>%n new lines: back to the end</source>
        <translation>
            <numerusform>%n nouvelle ligne&#xa0;: retour à la fin</numerusform>
            <numerusform>%n nouvelles lignes&#xa0;: retour à la fin</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>window::LogPage</name>
    <message>
        <source>Find in the log</source>
        <translation>Rechercher dans le journal</translation>
    </message>
    <message>
        <source>Previous</source>
        <translation>Précédent</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Suivant</translation>
    </message>
    <message>
        <source>Close the find bar (Esc)</source>
        <translation>Fermer la barre de recherche (Échap)</translation>
    </message>
    <message>
        <source>Find...</source>
        <translation>Rechercher...</translation>
    </message>
    <message>
        <source>Save as...</source>
        <translation>Enregistrer sous...</translation>
    </message>
    <message>
        <source>Find next</source>
        <translation>Rechercher le suivant</translation>
    </message>
    <message>
        <source>Find previous</source>
        <translation>Rechercher le précédent</translation>
    </message>
    <message>
        <source>Not found</source>
        <translation>Introuvable</translation>
    </message>
    <message>
        <source>Save the log</source>
        <translation>Enregistrer le journal</translation>
    </message>
    <message>
        <source>Text files (*.txt);;All files (*)</source>
        <translation>Fichiers texte (*.txt);;Tous les fichiers (*)</translation>
    </message>
    <message>
        <source>Could not save the log to %1</source>
        <translation>Impossible d&apos;enregistrer le journal dans %1</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Copier</translation>
    </message>
    <message>
        <source>Select all</source>
        <translation>Tout sélectionner</translation>
    </message>
    <message>
        <source>Show times</source>
        <translation>Afficher les heures</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Effacer</translation>
    </message>
    <message>
        <source>Go to the end</source>
        <translation>Aller à la fin</translation>
    </message>
    <message>
        <source>Log to file…</source>
        <translation>Journaliser dans un fichier…</translation>
    </message>
    <message>
        <source>Stop logging to file</source>
        <translation>Arrêter la journalisation dans le fichier</translation>
    </message>
    <message>
        <source>Log to file</source>
        <translation>Journaliser dans un fichier</translation>
    </message>
    <message>
        <source>Text files (*.txt)</source>
        <translation>Fichiers texte (*.txt)</translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation>Tous les fichiers (*)</translation>
    </message>
    <message>
        <source>The log already holds lines. Write them to the file first, so that it holds the whole session?</source>
        <translation>Le journal contient déjà des lignes. Les écrire d&apos;abord dans le fichier, pour qu&apos;il contienne toute la session&#xa0;?</translation>
    </message>
    <message>
        <source>Logging to %1</source>
        <translation>Journal dans %1</translation>
    </message>
    <message>
        <source>Every line is written to %1 as it arrives</source>
        <translation>Chaque ligne est écrite dans %1 dès son arrivée</translation>
    </message>
    <message>
        <source>Log</source>
        <translation>Journal</translation>
    </message>
    <message>
        <source>Show sent bytes</source>
        <translation>Afficher les octets envoyés</translation>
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
        <translation>Image PNG (*.png)</translation>
    </message>
    <message>
        <source>SVG image (*.svg)</source>
        <translation>Image SVG (*.svg)</translation>
    </message>
    <message>
        <source>Inputs over time</source>
        <translation>Entrées au fil du temps</translation>
    </message>
    <message>
        <source>Span:</source>
        <translation>Durée&#xa0;:</translation>
    </message>
    <message>
        <source>Span</source>
        <translation>Durée</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Angles</source>
        <translation>Angles</translation>
    </message>
    <message>
        <source>Save picture…</source>
        <translation>Enregistrer l&apos;image…</translation>
    </message>
    <message>
        <source>Record…</source>
        <translation>Enregistrer les mesures…</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Arrêter</translation>
    </message>
    <message>
        <source>Save picture</source>
        <translation>Enregistrer l&apos;image</translation>
    </message>
    <message>
        <source>Vantorel: the inputs over time</source>
        <translation>Vantorel&#xa0;: les entrées au fil du temps</translation>
    </message>
    <message>
        <source>Could not save the picture to %1</source>
        <translation>Impossible d&apos;enregistrer l&apos;image dans %1</translation>
    </message>
    <message>
        <source>Spans</source>
        <translation>Durées</translation>
    </message>
    <message>
        <source>1 row</source>
        <translation>1 ligne</translation>
    </message>
    <message>
        <source>%1 rows</source>
        <translation>%1 lignes</translation>
    </message>
    <message>
        <source>%1: %2, %3, %4</source>
        <translation>%1&#xa0;: %2, %3, %4</translation>
    </message>
    <message>
        <source>Recording to %1</source>
        <translation>Enregistrement dans %1</translation>
    </message>
    <message>
        <source>Time:</source>
        <translation>Temps&#xa0;:</translation>
    </message>
    <message>
        <source>Time axis</source>
        <translation>Axe du temps</translation>
    </message>
    <message>
        <source>Time axes</source>
        <translation>Axes du temps</translation>
    </message>
    <message>
        <source>Seconds back</source>
        <translation>Secondes en arrière</translation>
    </message>
    <message>
        <source>Time of day</source>
        <translation>Heure</translation>
    </message>
    <message>
        <source>%1 × %2 pixels (%3 × the screen)</source>
        <translation>%1 × %2 pixels (%3 × l&apos;écran)</translation>
    </message>
    <message>
        <source>Picture size</source>
        <translation>Taille de l&apos;image</translation>
    </message>
    <message>
        <source>Size of the image:</source>
        <translation>Taille de l&apos;image&#xa0;:</translation>
    </message>
</context>
<context>
    <name>window::SaveFile</name>
    <message>
        <source>%1 is a device, a pipe or a socket, not a file.</source>
        <translation>%1 est un périphérique, un tube ou un socket, pas un fichier.</translation>
    </message>
</context>
<context>
    <name>window::SendProgress</name>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Cancel the send</source>
        <translation>Annuler l&apos;envoi</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation>%1 sur %2</translation>
    </message>
    <message numerus="yes">
        <source>%1 of %n bytes sent</source>
        <translation>
            <numerusform>%1 sur %n octet envoyé</numerusform>
            <numerusform>%1 sur %n octets envoyés</numerusform>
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
        <translation>Valeur (0..1023)</translation>
    </message>
    <message>
        <source>Angle (0..15), dashed</source>
        <translation>Angle (0..15), en tirets</translation>
    </message>
    <message>
        <source>Time (s, 0 = when paused)</source>
        <translation>Temps (s, 0 = à la pause)</translation>
    </message>
    <message>
        <source>Time (s, 0 = now)</source>
        <translation>Temps (s, 0 = maintenant)</translation>
    </message>
    <message>
        <source>Time of day (%1 to %2)</source>
        <translation>Heure (de %1 à %2)</translation>
    </message>
    <message>
        <source>Time of day</source>
        <translation>Heure</translation>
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
        <translation>du %1 %2 au %3 %4</translation>
    </message>
    <message>
        <source>%1, %2 to %3</source>
        <translation>%1, de %2 à %3</translation>
    </message>
    <message>
        <source>no input shown</source>
        <translation>aucune entrée affichée</translation>
    </message>
    <message>
        <source>%1 (span %2): values of %3, angles dashed</source>
        <translation>%1 (durée %2)&#xa0;: valeurs de %3, angles en tirets</translation>
    </message>
    <message>
        <source>%1 (span %2): values of %3</source>
        <translation>%1 (durée %2)&#xa0;: valeurs de %3</translation>
    </message>
    <message>
        <source>%1 angle %2 at %3</source>
        <translation>%1 angle %2 à %3</translation>
    </message>
    <message>
        <source>%1 value %2 at %3</source>
        <translation>%1 valeur %2 à %3</translation>
    </message>
    <message>
        <source>value, left axis</source>
        <translation>valeur, axe de gauche</translation>
    </message>
    <message>
        <source>angle, right axis</source>
        <translation>angle, axe de droite</translation>
    </message>
    <message>
        <source>shown</source>
        <translation>affichée</translation>
    </message>
    <message>
        <source>hidden</source>
        <translation>masquée</translation>
    </message>
    <message>
        <source>no reading yet</source>
        <translation>pas encore de mesure</translation>
    </message>
    <message>
        <source>%1, angle %2</source>
        <translation>%1, angle %2</translation>
    </message>
</context>
<context>
    <name>window::TForm1</name>
    <message>
        <source>Connect</source>
        <translation>Connecter</translation>
    </message>
    <message>
        <source>Help (F1)</source>
        <translation>Aide (F1)</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Aide</translation>
    </message>
    <message>
        <source>Log</source>
        <translation>Journal</translation>
    </message>
    <message>
        <source>In/Out</source>
        <translation>Entrées/Sorties</translation>
    </message>
    <message>
        <source>Plot</source>
        <translation>Graphique</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>Valeur</translation>
    </message>
    <message>
        <source>Angle</source>
        <translation>Angle</translation>
    </message>
    <message>
        <source>On/Off</source>
        <translation>Marche</translation>
    </message>
    <message>
        <source>Power</source>
        <translation>Puissance</translation>
    </message>
    <message>
        <source> L / R</source>
        <translation> G / D</translation>
    </message>
    <message>
        <source>In%1</source>
        <translation>E%1</translation>
    </message>
    <message>
        <source>Input %1 on</source>
        <translation>Entrée %1 active</translation>
    </message>
    <message>
        <source>Input %1 value</source>
        <translation>Valeur de l&apos;entrée %1</translation>
    </message>
    <message>
        <source>Input %1 angle</source>
        <translation>Angle de l&apos;entrée %1</translation>
    </message>
    <message>
        <source>Output %1 on</source>
        <translation>Sortie %1 en marche</translation>
    </message>
    <message>
        <source>Output %1 power</source>
        <translation>Puissance de la sortie %1</translation>
    </message>
    <message>
        <source>Output %1 direction</source>
        <translation>Sens de rotation de la sortie %1</translation>
    </message>
    <message>
        <source>Stop Button</source>
        <translation>Bouton stop</translation>
    </message>
    <message>
        <source>Bytes to send, in hexadecimal</source>
        <translation>Octets à envoyer, en hexadécimal</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Envoyer</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>Déconnecter</translation>
    </message>
    <message>
        <source>R</source>
        <comment>direction: right</comment>
        <translation>D</translation>
    </message>
    <message>
        <source>L</source>
        <comment>direction: left</comment>
        <translation>G</translation>
    </message>
    <message>
        <source>right</source>
        <translation>droite</translation>
    </message>
    <message>
        <source>left</source>
        <translation>gauche</translation>
    </message>
    <message>
        <source>Automation: %1</source>
        <translation>Automatisation&#xa0;: %1</translation>
    </message>
    <message>
        <source>Scripts reach this window at %1</source>
        <translation>Les scripts accèdent à cette fenêtre via %1</translation>
    </message>
    <message>
        <source>Record to</source>
        <translation>Enregistrer les mesures dans</translation>
    </message>
    <message>
        <source>CSV files (*.csv)</source>
        <translation>Fichiers CSV (*.csv)</translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation>Tous les fichiers (*)</translation>
    </message>
    <message>
        <source>Recording stopped</source>
        <translation>Enregistrement arrêté</translation>
    </message>
    <message>
        <source>Logging to file stopped</source>
        <translation>Journalisation dans le fichier arrêtée</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>Ports</source>
        <translation>Ports</translation>
    </message>
    <message>
        <source>Connecting…</source>
        <translation>Connexion…</translation>
    </message>
    <message>
        <source>Reconnect</source>
        <translation>Reconnecter</translation>
    </message>
    <message>
        <source>When the box is lost, connect again by itself, once a second, until it answers or you click Disconnect</source>
        <translation>Si le boîtier ne répond plus, se reconnecter tout seul chaque seconde, jusqu&apos;à ce qu&apos;il réponde ou que vous cliquiez sur Déconnecter</translation>
    </message>
    <message>
        <source>Lost contact at %1, reconnecting…</source>
        <translation>Contact perdu à %1, reconnexion…</translation>
    </message>
    <message>
        <source>Lost contact at %1, reconnecting… (following %2)</source>
        <translation>Contact perdu à %1, reconnexion… (suit %2)</translation>
    </message>
    <message>
        <source>Reconnected at %1 after %2 s</source>
        <translation>Reconnecté à %1 après %2 s</translation>
    </message>
    <message>
        <source>● %1</source>
        <translation>● %1</translation>
    </message>
    <message>
        <source>Recording to %1</source>
        <translation>Enregistrement dans %1</translation>
    </message>
    <message>
        <source>%1, recording</source>
        <translation>%1, enregistrement en cours</translation>
    </message>
</context>
</TS>
