#pragma once

// The welcome page on the first tab of the main window: the page
// "Welcome/index.htm" of the application data folder, with the program's
// name, a list of the registered databases to connect to, and commands for
// the main window behind links. No link navigates: the commands reach the
// main window through its signals, which it takes queued.

#include "gui/TamrinFrame.h"

#include <QUrl>

#include <vector>

class QTextBrowser;

class TfrmWelcomeFrame : public TfrmTamrinFrame
{
    Q_OBJECT

public:
    struct TDatabaseLink
    {
        QString Id;
        QString Alias;
    };

    explicit TfrmWelcomeFrame(QWidget* parent = nullptr);

    // Reads and shows the page; a page that cannot be read leaves the frame
    // blank.
    void Load(const std::vector<TDatabaseLink>& databases);

    // The page's text with its markers replaced.
    static QString PageText(const QString& page, const std::vector<TDatabaseLink>& databases);
    static QString PageFileName();

    // What a click on url does.
    void LinkClicked(const QUrl& url);

    QTextBrowser* browserWelcome;

signals:
    void registerRequested();
    void helpRequested();
    void connectRequested(const QString& registrationId);
};
