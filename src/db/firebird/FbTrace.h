#pragma once

// The trace of the native layer: every call into the client library is
// reported, as one text, to whoever listens (the SQL monitor). Listeners are
// process-wide and may be added and removed from any thread; when nobody
// listens, a call costs one atomic load and no text is built.

#include <QString>

#include <functional>

class TFbTrace
{
public:
    using TListener = std::function<void(const QString&)>;

    // Returns the id to remove the listener with. A listener is called on the
    // thread that made the call, never for two texts at once.
    static int AddListener(TListener listener);
    // Once this returns the listener is not called again; it may be called
    // from within the listener itself.
    static void RemoveListener(int id);

    static bool Active() noexcept;
    static void Emit(const QString& text);

    // "call" or "call: detail", built only when someone listens.
    static void Call(const char* call)
    {
        if (Active())
            Emit(QLatin1String(call));
    }
    template <class TDetail> static void Call(const char* call, TDetail&& detail)
    {
        if (Active())
            Emit(QLatin1String(call) + QLatin1String(": ") + detail());
    }
};
