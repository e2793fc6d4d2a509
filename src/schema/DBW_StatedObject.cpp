/*
 * Implements the state rules of the two stated bases. Editing marks only a loaded object as
 * modified and reports it through OnChange, and copying may start only from initial or clean. The
 * plain base also keeps a GUID with its text form. Class names for messages come from the runtime
 * type, demangled when possible.
 */
#include "schema/DBW_StatedObject.h"

#include "support/Exceptions.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace {

const char* const UnitName = "DB/uDBW_StatedObject";

} // namespace

void TStatedObject::DoChanged()
{
    if (OnChange)
        OnChange(this);
}

void TStatedObject::MarkModified()
{
    // New, loading and deleted objects stay as they are and raise no change event.
    if (FState == TObjectState::New || FState == TObjectState::Loading ||
        FState == TObjectState::Deleted)
        return;
    FState = TObjectState::Modified;
    FModified = true;
    DoChanged();
}

void TStatedObject::EnsureGUID()
{
    if (FObjectGUID.isNull())
        FObjectGUID = QUuid::createUuid();
    // A null result after creation is reported instead of being kept.
    if (FObjectGUID.isNull())
        throw Exception(QStringLiteral("Cannot create a GUID."));
}

void TStatedObject::SetGUIDText(const QString& text)
{
    FObjectGUID = QUuid::fromString(text);
}

QString TStatedObject::GetGUIDText() const
{
    // The text is braced and upper case, and empty while no GUID is set.
    return FObjectGUID.isNull() ? QString() : FObjectGUID.toString(QUuid::WithBraces).toUpper();
}

void TStatedInterfaceObject::DoChanged()
{
    if (OnChange)
        OnChange(this);
}

void TStatedInterfaceObject::MarkModified()
{
    if (FState == TObjectState::New || FState == TObjectState::Loading ||
        FState == TObjectState::Deleted)
        return;
    FState = TObjectState::Modified;
    FModified = true;
    DoChanged();
}

void TStatedInterfaceObject::SetClean()
{
    // After SetNew, the first SetClean sets WasNew; a second SetClean clears it again.
    FWasNew = !FWasNew && FState == TObjectState::New;
    FState = TObjectState::Clean;
}

void TStatedInterfaceObject::BeginCopy()
{
    Assert(FState == TObjectState::Initial || FState == TObjectState::Clean, UnitName,
           QStringLiteral("Cannot start copying an object unless it's state is \"clean\"."));
    FState = TObjectState::Copying;
}

void TStatedInterfaceObject::SetNew()
{
    FState = TObjectState::New;
    FWasNew = false;
}

QString TStatedInterfaceObject::ClassName() const
{
    const char* mangled = typeid(*this).name();
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
    return QString::fromLatin1(status == 0 && demangled ? demangled.get() : mangled);
}
