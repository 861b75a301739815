#pragma once

#include "ui/MessagePresenter.h"

namespace dravello {

// The presenter of the running program: modal QMessageBox windows.
class MessageBoxPresenter final : public MessagePresenter {
  public:
    void information(QWidget* parent, const QString& text) override;
    bool question(QWidget* parent, const QString& text, Question buttons) override;
};

}  // namespace dravello
