#include "ui/MessageBoxPresenter.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace dravello {

namespace {

struct ButtonPair {
    QMessageBox::StandardButton accept;
    QMessageBox::StandardButton reject;
};

// By Question, in declaration order.
constexpr ButtonPair kButtonPairs[] = {
    {QMessageBox::Ok, QMessageBox::Cancel},
    {QMessageBox::Yes, QMessageBox::No},
};

// The box's title is the application's name: the program file's base name.
int RunBox(QWidget* parent, const QString& text, QMessageBox::StandardButtons buttons,
           QMessageBox::StandardButton defaultButton) {
    QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), text, buttons,
                    parent);
    box.setDefaultButton(defaultButton);
    return box.exec();
}

}  // namespace

void MessageBoxPresenter::information(QWidget* parent, const QString& text) {
    RunBox(parent, text, QMessageBox::Ok, QMessageBox::Ok);
}

bool MessageBoxPresenter::question(QWidget* parent, const QString& text, Question buttons) {
    const ButtonPair& pair = kButtonPairs[static_cast<int>(buttons)];
    return RunBox(parent, text, pair.accept | pair.reject, pair.accept) == pair.accept;
}

}  // namespace dravello
