// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/StripChartAccessible.h"

#include <QAccessibleWidget>
#include <array>

#include "window/ChildAccessible.h"
#include "window/StripChart.h"

namespace window {

namespace {

// Presents a strip chart to assistive technology as one widget interface with a child interface
// per input. The children hold no copy of the chart's data: each query reads the chart afresh
// through the child's input number, and an action writes the new shown state back to it. The
// parent registers the children with Qt when it is built, keeps only their ids, resolves an id
// whenever a child is asked for, and deletes the children when it is destroyed.
class InputAccessible : public ChildAccessible<StripChart>, public QAccessibleActionInterface {
 public:
  InputAccessible(StripChart* chart, int input) : ChildAccessible(chart), input_(input) {}

  int Input() const { return input_; }

  // rect(), state() and doAction() go through owner_ without a check of their own, so they count
  // on this being true.
  bool isValid() const override { return !owner_.isNull(); }

  QString text(QAccessible::Text kind) const override {
    switch (kind) {
      case QAccessible::Name:
        return StripChart::tr("In%1").arg(input_ + 1);
      case QAccessible::Value:
        return Value();
      case QAccessible::Description:
        return owner_->InputShown(input_) ? StripChart::tr("shown") : StripChart::tr("hidden");
      default:
        return {};
    }
  }
  void setText(QAccessible::Text, const QString&) override {}

  QRect rect() const override {
    // The legend entry is in widget coordinates; only its corner needs mapping to the screen, as
    // the size stays the same.
    const QRect entry = owner_->LegendEntry(input_, owner_->size());
    return {owner_->mapToGlobal(entry.topLeft()), entry.size()};
  }

  QAccessible::Role role() const override { return QAccessible::CheckBox; }

  QAccessible::State state() const override {
    QAccessible::State state;
    state.checkable = true;
    state.checked = owner_->InputShown(input_);
    state.focusable = true;
    state.focused = owner_->hasFocus() && owner_->PickedEntry() == input_;
    return state;
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    // The cast matters: with two base classes the action part lies at its own address, and the
    // caller turns the void pointer straight back into that type.
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                : nullptr;
  }

  QStringList actionNames() const override { return {toggleAction()}; }
  void doAction(const QString& name) override {
    // Press works like toggle, though actionNames() offers only toggle.
    if (name == toggleAction() || name == pressAction()) {
      owner_->SetInputShown(input_, !owner_->InputShown(input_));
    }
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  // The latest reading, with the angle when the chart draws angles.
  QString Value() const {
    const std::optional<chart::Held> latest = owner_->Latest(input_);
    if (!latest) {
      return StripChart::tr("no reading yet");
    }
    // A value of 12 at angle 90 reads "12, angle 90" untranslated, or just "12" without angles.
    return owner_->AnglesShown()
               ? StripChart::tr("%1, angle %2").arg(latest->value).arg(latest->angle)
               : QString::number(latest->value);
  }

  int input_;
};

class StripChartAccessible : public QAccessibleWidget {
 public:
  explicit StripChartAccessible(StripChart* chart) : QAccessibleWidget(chart, QAccessible::Chart) {
    for (int input = 0; input < StripChart::kInputs; ++input) {
      inputs_[static_cast<std::size_t>(input)] =
          QAccessible::registerAccessibleInterface(new InputAccessible(chart, input));
    }
  }

  ~StripChartAccessible() override {
    // Qt's registry owns the registered children, so they would outlive this object if not deleted
    // here.
    for (const QAccessible::Id id : inputs_) {
      QAccessible::deleteAccessibleInterface(id);
    }
  }

  int childCount() const override { return StripChart::kInputs; }

  QAccessibleInterface* child(int index) const override {
    return index >= 0 && index < StripChart::kInputs
               ? QAccessible::accessibleInterface(inputs_[static_cast<std::size_t>(index)])
               : nullptr;
  }

  int indexOfChild(const QAccessibleInterface* child) const override {
    const auto* input = dynamic_cast<const InputAccessible*>(child);
    // The parent test turns away an input of another chart, whose number would otherwise pass as
    // an index here.
    return input != nullptr && input->parent() == this ? input->Input() : -1;
  }

  QAccessibleInterface* childAt(int x, int y) const override {
    // The reverse of the mapping in rect(); points outside the legend entries give null.
    const QPoint at = Chart()->mapFromGlobal(QPoint(x, y));
    for (int input = 0; input < StripChart::kInputs; ++input) {
      if (Chart()->LegendEntry(input, Chart()->size()).contains(at)) {
        return child(input);
      }
    }
    return nullptr;
  }

  QAccessibleInterface* focusChild() const override {
    // Uses the same two conditions as the focused flag in state(), so both name the same entry.
    return Chart()->hasFocus() ? child(Chart()->PickedEntry()) : nullptr;
  }

 private:
  StripChart* Chart() const { return static_cast<StripChart*>(widget()); }

  // Indexed by input number, which is also the child index.
  std::array<QAccessible::Id, StripChart::kInputs> inputs_{};
};

}  // namespace

QAccessibleInterface* StripChartAccessibleFactory(const QString&, QObject* object) {
  auto* chart = qobject_cast<StripChart*>(object);
  return chart != nullptr ? new StripChartAccessible(chart) : nullptr;
}

}  // namespace window
