#pragma once

// The base of every frame (a part of a window with a job of its own): a
// property store in "MiscSettings.ini" under "Frames." + the class name +
// ".Properties", and an initialisation hook that runs once the frame is
// fully made. Make frames with CreateFrame so that the hook runs. The
// properties are saved when the frame is hidden with its window.

#include "gui/TamrinForm.h"

#include <QWidget>

class TfrmTamrinFrame : public QWidget
{
    Q_OBJECT

public:
    explicit TfrmTamrinFrame(QWidget* parent = nullptr);
    ~TfrmTamrinFrame() override;

    TPropertyStore& PropertyStore() { return FProperties; }

    // Runs after construction, when the frame is its most derived class:
    // names its property section and loads the listed properties, then
    // calls Initialize.
    void AfterConstruction();

protected:
    // What a frame does once it is made; nothing by default.
    virtual void Initialize() {}
    // Saves the listed properties: the frame's window is closing.
    void hideEvent(QHideEvent* event) override;

private:
    TPropertyStore FProperties;
    bool FConstructed = false;
};

// Makes a frame and runs its initialisation.
template <class TFrame, class... TArgs> TFrame* CreateFrame(TArgs&&... args)
{
    auto* frame = new TFrame(std::forward<TArgs>(args)...);
    frame->AfterConstruction();
    return frame;
}
