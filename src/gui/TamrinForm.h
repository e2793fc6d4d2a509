#pragma once

// The base of every window: its position and size, and the properties it
// lists, kept in "MiscSettings.ini" under "Forms." + the class name (and
// "Forms." + class name + ".Properties"). Read when the window is first
// shown, written whenever it is hidden (closing hides it), so that what the
// user left is what the next window of the class starts with.

#include <QDialog>
#include <QHideEvent>
#include <QShowEvent>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <vector>

// Named values of a window or frame in one section of "MiscSettings.ini".
class TPropertyStore
{
public:
    using TGetter = std::function<QVariant()>;
    using TSetter = std::function<void(const QVariant&)>;

    void SetSection(const QString& section) { FSection = section; }
    const QString& Section() const { return FSection; }
    // Lists a property: Load gives setter the stored value (when there is
    // one), Save stores what getter returns.
    void Add(const QString& name, TGetter getter, TSetter setter);
    void Load() const;
    void Save() const;

private:
    struct TProperty
    {
        QString Name;
        TGetter Get;
        TSetter Set;
    };
    QString FSection;
    std::vector<TProperty> FProperties;
};

// Position, size and window state of a window.
void LoadFormState(QWidget& window, const QString& section);
void SaveFormState(const QWidget& window, const QString& section);

// "Forms." + the class name of the object's most derived Q_OBJECT class.
QString FormSection(const QObject& form);

template <class TWindow> class TfrmTamrinFormOf : public TWindow
{
public:
    explicit TfrmTamrinFormOf(QWidget* parent = nullptr) : TWindow(parent) {}

    TPropertyStore& PropertyStore() { return FProperties; }

protected:
    void showEvent(QShowEvent* event) override
    {
        if (!FLoaded) {
            FLoaded = true;
            FSection = FormSection(*this);
            LoadFormState(*this, FSection);
            FProperties.SetSection(FSection + QStringLiteral(".Properties"));
            FProperties.Load();
        }
        TWindow::showEvent(event);
    }

    void hideEvent(QHideEvent* event) override
    {
        // Minimising is not leaving.
        if (FLoaded && !event->spontaneous()) {
            SaveFormState(*this, FSection);
            FProperties.Save();
        }
        TWindow::hideEvent(event);
    }

private:
    bool FLoaded = false;
    QString FSection;
    TPropertyStore FProperties;
};

using TfrmTamrinForm = TfrmTamrinFormOf<QDialog>;
