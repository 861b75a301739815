#pragma once

#include <QString>

class QWidget;

namespace dravello {

// Shows the program's message boxes: titled with the application's name, no icon, only
// the buttons asked for, the first of them the default. Tests install their own.
class MessagePresenter {
  public:
    enum class Question { OkCancel, YesNo };

    virtual ~MessagePresenter() = default;
    // A box with an OK button.
    virtual void information(QWidget* parent, const QString& text) = 0;
    // A box with OK and Cancel, or Yes and No; true for OK or Yes.
    virtual bool question(QWidget* parent, const QString& text, Question buttons) = 0;
};

}  // namespace dravello
