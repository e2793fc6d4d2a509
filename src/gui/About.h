#pragma once

// The about box: the program's picture with its version at the bottom
// right; a click anywhere closes it. The splash shows the same picture.

#include "gui/TamrinForm.h"

#include <memory>

class QLabel;
class QSplashScreen;

class TfrmAbout : public TfrmTamrinForm
{
    Q_OBJECT

public:
    explicit TfrmAbout(QWidget* parent = nullptr);

    QLabel* lblVersion;

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

void ShowAboutBox();

// The splash of the start, shown at once; the caller finishes it when the
// main window is up.
std::unique_ptr<QSplashScreen> ShowSplash();
