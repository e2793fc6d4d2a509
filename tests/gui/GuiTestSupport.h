#pragma once

// What the GUI tests share: a temporary application data folder per test
// with the shipped files installed, registrations in memory-keyed
// "databases.xml" (passwords in an in-memory store), copies of the demo
// database made once per run, the message boxes and file dialogs answered
// by the test and recorded, help pages recorded instead of opened, and
// screenshots under gui-shots/.

#include "../support/TestPrinters.h"

#include "app/DBRegistration.h"
#include "gui/FileDialogs.h"
#include "gui/Help.h"
#include "gui/MainWindow.h"
#include "gui/MessageDialog.h"

#include <QApplication>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QTextBrowser;

// Answers the message boxes in order and records every one.
class TDialogAnswers
{
public:
    TDialogAnswers();
    ~TDialogAnswers();
    TDialogAnswers(const TDialogAnswers&) = delete;
    TDialogAnswers& operator=(const TDialogAnswers&) = delete;

    // The next question is answered with result. A box with only OK is
    // answered OK without a scripted answer; an unscripted question is
    // answered Cancel.
    void Answer(TModalResult result) { FAnswers.push_back(result); }
    const std::vector<TMessageDialogRequest>& Asked() const { return FAsked; }
    // The texts asked so far, in order.
    QStringList Texts() const;
    int Count() const { return static_cast<int>(FAsked.size()); }
    int Unanswered() const { return static_cast<int>(FAnswers.size()); }
    void Clear() { FAsked.clear(); }

private:
    std::deque<TModalResult> FAnswers;
    std::vector<TMessageDialogRequest> FAsked;
    TMessageDialogResponder FPrevious;
};

// The child of window named name (its object name); null, and the test
// failed, when there is none.
template <class TWidget> TWidget* Named(QWidget& window, const char* name)
{
    auto* child = window.findChild<TWidget*>(QLatin1String(name));
    if (!child)
        ADD_FAILURE() << "no child named " << name;
    return child;
}

// The main window's routine tabs.
inline QTabWidget& Tabs(QWidget& window)
{
    return *Named<QTabWidget>(window, "pcRoutines");
}

// Runs act on the first modal window of type TDialog to show, from the
// event loop that shows it; the returned flag tells whether it ran.
template <class TDialog>
std::shared_ptr<bool> WhenModal(QObject& context, std::function<void(TDialog&)> act)
{
    auto acted = std::make_shared<bool>(false);
    auto* timer = new QTimer(&context);
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act, acted] {
        auto* dialog = dynamic_cast<TDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        *acted = true;
        act(*dialog);
    });
    timer->start();
    return acted;
}

class GuiTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // A copy of the demo database in this test's folder.
    QString CopyDemoDatabase(const QString& name = QStringLiteral("demo.fdb"));
    // Registers a copy of the demo database (embedded engine, SYSDBA, UTF8).
    TDBRegistration* RegisterDemo(const QString& alias, const QString& file = QString());
    // The program's main window over this test's registrations, shown.
    TfrmMain& OpenMainWindow();
    // Closes and destroys the main window: the quit question is answered Yes.
    void CloseMainWindow();

    QString DataFolder() const;
    QString RegistrationFile() const;
    QString ReadFile(const QString& path) const;

    // Saves a picture of widget as gui-shots/name.png.
    static void Shot(QWidget& widget, const QString& name);
    // Lets queued calls and deferred deletes happen.
    static void ProcessEvents();

    // A node of the databases tree by its texts from the root ("Demo",
    // "Procedures", "LINE_PRICE"); invalid when there is none.
    QModelIndex TreeIndex(const QStringList& path) const;
    QStringList ChildTexts(const QModelIndex& parent) const;
    QString StaticText(const QModelIndex& index) const;
    void DoubleClick(const QModelIndex& index);
    // Right-clicks the tree at index (empty space when invalid); returns the
    // popup shown, or null.
    QMenu* RightClick(const QModelIndex& index);
    // Clicks the link of browser whose address is href.
    static void ClickLink(QTextBrowser& browser, const QString& href);

    std::unique_ptr<QTemporaryDir> FFolder;
    std::shared_ptr<TMemoryPasswordStore> FPasswords;
    std::unique_ptr<TDBRegistrationManager> FRegistrations;
    std::unique_ptr<TfrmMain> FWindow;
    std::unique_ptr<TDialogAnswers> FAnswers;
    std::vector<QUrl> FHelpPages;
    std::vector<TFileDialogRequest> FFileDialogs;
    QString FFileToChoose;
    // Owns the pollers of modal windows; gone with the test.
    std::unique_ptr<QObject> FContext;

private:
    THelpOpener FPreviousOpener;
    TFileDialogResponder FPreviousFileResponder;
    static QTemporaryDir* FDemoFolder;
};
