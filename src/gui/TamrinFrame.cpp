/*
 * Gives each frame a property section of its class, loaded once the frame is fully made and saved
 * when it is hidden other than spontaneously.
 */
#include "gui/TamrinFrame.h"

TfrmTamrinFrame::TfrmTamrinFrame(QWidget* parent) : QWidget(parent) {}

TfrmTamrinFrame::~TfrmTamrinFrame() = default;

void TfrmTamrinFrame::AfterConstruction()
{
    // Set first: a hide before this point saves nothing, so stored values are not overwritten with
    // defaults.
    FConstructed = true;
    FProperties.SetSection(QStringLiteral("Frames.") +
                           QString::fromLatin1(metaObject()->className()) +
                           QStringLiteral(".Properties"));
    FProperties.Load();
    Initialize();
}

void TfrmTamrinFrame::hideEvent(QHideEvent* event)
{
    if (FConstructed && !event->spontaneous())
        FProperties.Save();
    QWidget::hideEvent(event);
}
