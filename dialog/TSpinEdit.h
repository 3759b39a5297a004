#pragma once
#include <QSpinBox>

// A numeric spin box that keeps what the user typed when the focus leaves it. A box the user
// emptied stays empty (the dialog saves it as its default) instead of getting the previous
// number back, which happens on the way to the Save button.
class TSpinEdit : public QSpinBox {
  Q_OBJECT

 public:
  explicit TSpinEdit(QWidget* parent = nullptr);

 protected:
  void focusOutEvent(QFocusEvent* event) override;
};
