/*
 * Builds the about dialog as a frameless window the exact size of the program's picture, with the
 * version in white over its bottom right corner; any mouse press closes it. The splash reuses the
 * same picture.
 */
#include "gui/About.h"

#include "gui/Application.h"
#include "gui/ImageList.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QSplashScreen>

TfrmAbout::TfrmAbout(QWidget* parent) : TfrmTamrinForm(parent), lblVersion(new QLabel(this))
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowTitle(QStringLiteral("About..."));
    const QPixmap picture = ProgramPicture();
    auto* background = new QLabel(this);
    background->setPixmap(picture);
    background->resize(picture.size());
    setFixedSize(picture.size());

    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    lblVersion->setText(QStringLiteral("Version %1").arg(QString::fromLatin1(TamrinVersion)));
    QPalette white = lblVersion->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    lblVersion->setPalette(white);
    lblVersion->adjustSize();
    // Placed after adjustSize so the label's size is known: its corner sits 12 pixels from the
    // right edge and 10 from the bottom.
    lblVersion->move(width() - lblVersion->width() - 12, height() - lblVersion->height() - 10);
    lblVersion->raise();
}

void TfrmAbout::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    accept();
}

void ShowAboutBox()
{
    TfrmAbout about(QApplication::activeWindow());
    about.exec();
}

std::unique_ptr<QSplashScreen> ShowSplash()
{
    auto splash = std::make_unique<QSplashScreen>(ProgramPicture());
    splash->show();
    // Lets the splash paint at once, before start-up work keeps the event loop busy.
    QApplication::processEvents();
    return splash;
}
