#pragma once

#include "support/Exceptions.h"

#include <type_traits>
#include <typeinfo>

class EpvSingletonException : public Exception
{
public:
    using Exception::Exception;
};

class TpvSingletonRegistry;

// An object of which at most one instance exists per class. Every instance is
// owned by a process-wide registry that frees them at program end in the
// order they were registered; nobody else ever deletes one. Derive through
// TpvSingletonOf rather than from this class directly.
class TpvSingleton
{
public:
    TpvSingleton(const TpvSingleton&) = delete;
    TpvSingleton& operator=(const TpvSingleton&) = delete;

    // The registered instance of singletonClass, or null.
    static TpvSingleton* FindInstance(const std::type_info& singletonClass);

protected:
    // Registers the new object as the instance of singletonClass; raises
    // EpvSingletonException when that class already has one.
    explicit TpvSingleton(const std::type_info& singletonClass);
    // Also runs when a derived constructor throws, and then takes the
    // half-built object out of the registry again.
    virtual ~TpvSingleton();

private:
    friend class TpvSingletonRegistry;
};

// Makes T a singleton:
//
//   class TFoo : public TpvSingletonOf<TFoo>
//   {
//   public:
//       TFoo();
//   private:
//       ~TFoo() override = default;
//   };
//
// The destructor must not be public, so that only the registry can free the
// instance. Constructing a TFoo while one exists raises EpvSingletonException.
// Classes derived from T share T's instance.
template <class T> class TpvSingletonOf : public TpvSingleton
{
public:
    static const std::type_info& SingletonClass() { return typeid(T); }

    static T* FindInstance() { return static_cast<T*>(TpvSingleton::FindInstance(typeid(T))); }

    static T* GetInstance()
    {
        static_assert(!std::is_destructible_v<T>,
                      "a singleton's destructor must not be public: the registry frees it");
        if (T* instance = FindInstance())
            return instance;
        // The new object registers itself and from then on the registry owns it.
        return new T();
    }

protected:
    TpvSingletonOf() : TpvSingleton(typeid(T)) {}
    ~TpvSingletonOf() override = default;
};
