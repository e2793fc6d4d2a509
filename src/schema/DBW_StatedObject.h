#pragma once

// Every metadata object carries a load state: the loaders bracket their work
// with SetLoading and SetClean, editing turns a clean object into a modified
// one, and guarded attributes may only change while loading or on a new
// object.

#include <QString>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>

enum class TObjectState : std::uint8_t
{
    Initial = 0,
    New = 1,
    Modified = 2,
    Clean = 3,
    Loading = 4,
    Deleted = 5,
    Copying = 6,
};

// The few stated objects that are not reached through interfaces (a UDF
// argument, a database registration).
class TStatedObject
{
public:
    TStatedObject() = default;
    virtual ~TStatedObject() = default;
    TStatedObject(const TStatedObject&) = delete;
    TStatedObject& operator=(const TStatedObject&) = delete;

    virtual void DoChanged();
    virtual void MarkModified();
    virtual void SetClean() { FState = TObjectState::Clean; }
    virtual void SetNew() { FState = TObjectState::New; }
    virtual void SetLoading() { FState = TObjectState::Loading; }
    virtual void SetDeleted() { FState = TObjectState::Deleted; }
    bool IsNew() const { return FState == TObjectState::New; }

    TObjectState State() const { return FState; }
    bool Modified() const { return FModified; }

    // Creates a GUID when none is stored yet.
    void EnsureGUID();
    void SetGUIDText(const QString& text);
    QString GetGUIDText() const;

    std::function<void(TStatedObject*)> OnChange;

private:
    TObjectState FState = TObjectState::Initial;
    bool FModified = false;
    QUuid FObjectGUID;
};

// The base of every metadata object. Objects are made with std::make_shared
// and kept by the lists that hold them; everybody else gets plain pointers.
class TStatedInterfaceObject : public std::enable_shared_from_this<TStatedInterfaceObject>
{
public:
    TStatedInterfaceObject() = default;
    virtual ~TStatedInterfaceObject() = default;
    TStatedInterfaceObject(const TStatedInterfaceObject&) = delete;
    TStatedInterfaceObject& operator=(const TStatedInterfaceObject&) = delete;

    virtual void DoChanged();
    // Ignored while new, loading or deleted.
    virtual void MarkModified();
    // WasNew records that the object has just gone from new to clean.
    virtual void SetClean();
    virtual void SetLoading() { FState = TObjectState::Loading; }
    // Only from initial or clean; anything else is a programming error.
    virtual void BeginCopy();
    virtual void EndCopy() { SetClean(); }
    virtual void SetNew();
    virtual void SetDeleted() { FState = TObjectState::Deleted; }
    virtual bool IsModified() const { return FState == TObjectState::Modified; }

    bool IsNew() const { return FState == TObjectState::New; }
    bool IsClean() const { return FState == TObjectState::Clean; }
    bool IsLoading() const { return FState == TObjectState::Loading; }
    bool IsDeleted() const { return FState == TObjectState::Deleted; }
    bool IsCopying() const { return FState == TObjectState::Copying; }
    bool GetWasNew() const { return FWasNew; }
    TObjectState State() const { return FState; }
    bool Modified() const { return FModified; }

    // The class name for messages about objects of unexpected kinds.
    QString ClassName() const;

    std::function<void(TStatedInterfaceObject*)> OnChange;

private:
    TObjectState FState = TObjectState::Initial;
    bool FWasNew = false;
    bool FModified = false;
};
