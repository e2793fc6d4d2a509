/*
 * Keeps window geometry and listed properties in the misc settings file, one section per class,
 * read and written through OpenMiscSettings.
 */
#include "gui/TamrinForm.h"

#include "gui/GlobalComps.h"

#include <QMetaObject>

namespace {

const QString GeometryKey = QStringLiteral("Geometry");

} // namespace

void TPropertyStore::Add(const QString& name, TGetter getter, TSetter setter)
{
    // Names are not checked for duplicates: Load gives each such setter the same value, and Save
    // writes them in list order, so the last getter wins.
    FProperties.push_back({name, std::move(getter), std::move(setter)});
}

void TPropertyStore::Load() const
{
    // With nothing listed, the settings file is not opened.
    if (FProperties.empty())
        return;
    const auto settings = OpenMiscSettings();
    settings->beginGroup(FSection);
    // Only stored names reach their setters, so a property never saved keeps the value the window
    // gave it.
    for (const TProperty& property : FProperties)
        if (settings->contains(property.Name))
            property.Set(settings->value(property.Name));
}

void TPropertyStore::Save() const
{
    if (FProperties.empty())
        return;
    const auto settings = OpenMiscSettings();
    settings->beginGroup(FSection);
    for (const TProperty& property : FProperties)
        settings->setValue(property.Name, property.Get());
}

void LoadFormState(QWidget& window, const QString& section)
{
    const auto settings = OpenMiscSettings();
    const QByteArray geometry = settings->value(section + u'/' + GeometryKey).toByteArray();
    // An empty array, as when nothing was stored, leaves the window's geometry as it is.
    if (!geometry.isEmpty())
        window.restoreGeometry(geometry);
}

void SaveFormState(const QWidget& window, const QString& section)
{
    const auto settings = OpenMiscSettings();
    settings->setValue(section + u'/' + GeometryKey, window.saveGeometry());
}

QString FormSection(const QObject& form)
{
    // Example: a TfrmTextFindDialog gives "Forms.TfrmTextFindDialog".
    return QStringLiteral("Forms.") + QString::fromLatin1(form.metaObject()->className());
}
