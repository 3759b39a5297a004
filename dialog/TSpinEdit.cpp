/*
 * Notes whether the box was empty before the base focus-out handling, and clears the text again
 * afterwards.
 */
#include "dialog/TSpinEdit.h"

#include <QLineEdit>

TSpinEdit::TSpinEdit(QWidget* parent) : QSpinBox(parent) {}

void TSpinEdit::focusOutEvent(QFocusEvent* event) {
  const bool emptied = cleanText().trimmed().isEmpty();
  QSpinBox::focusOutEvent(event);
  if (emptied) lineEdit()->clear();
}
