#pragma once

#include <QDialog>

class QPushButton;

namespace dravello {

class DesktopShell;

// The about box: the logo, the maker's name, the eight-line about text and the buttons to
// the maker's website and web shop.
class CAboutDlg final : public QDialog {
    Q_OBJECT
  public:
    CAboutDlg(DesktopShell& shell, QWidget* parent = nullptr);

  public slots:
    void OnVisitWebsite();
    void OnVisitShop();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    DesktopShell& m_shell;
};

}  // namespace dravello
