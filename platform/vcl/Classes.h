// The class library's Classes unit: TPersistent, TComponent (ownership of components) and
// TThread (worker threads that synchronize with the main thread).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/vcl/SysUtils.h"
#include "platform/vcl/System.h"

namespace Classes {

VCL_DECLARE_EXCEPTION(EThread, Exception);
VCL_DECLARE_EXCEPTION(EComponentError, Exception);
VCL_DECLARE_EXCEPTION(EListError, Exception);

class TPersistent : public TObject {};

// A component has an owner that deletes it: deleting a component deletes every component it
// owns first (the last added first).
class TComponent : public TPersistent {
public:
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* GetOwner() const { return owner_; }
    int GetComponentCount() const { return static_cast<int>(components_.size()); }
    TComponent* GetComponent(int index) const;
    // The owned component of that name (case ignored), or null.
    TComponent* FindComponent(const AnsiString& name) const;
    void InsertComponent(TComponent* component);
    void RemoveComponent(TComponent* component);

    AnsiString Name;
    int Tag = 0;
    VCL_READONLY_PROPERTY(TComponent, TComponent*, Owner, GetOwner);
    VCL_READONLY_PROPERTY(TComponent, int, ComponentCount, GetComponentCount);

    // Components[i]
    class ComponentsAccess {
    public:
        explicit ComponentsAccess(const TComponent* owner) : owner_(owner) {}
        TComponent* operator[](int index) const { return owner_->GetComponent(index); }

    private:
        const TComponent* owner_;
    };
    ComponentsAccess Components{this};

private:
    TComponent* owner_ = nullptr;
    std::vector<TComponent*> components_;
};

// A worker thread in the class library's manner. A subclass overrides Execute.
//
// - Created suspended, it runs once Start() (or Resume()) is called. Created running
//   (CreateSuspended false), it starts from the main thread's queue as soon as the main thread
//   next serves it, since a base constructor cannot start a thread that calls a subclass's
//   Execute before the subclass is built.
// - After Execute returns, OnTerminate runs on the main thread (through Synchronize) and the
//   thread is finished; with FreeOnTerminate the object then deletes itself.
// - Synchronize(method) from the thread queues the method to the main thread and waits until it
//   ran; an exception in it is rethrown in the thread. On the main thread it runs at once.
// - WaitFor on the main thread keeps serving the main-thread queue, so a thread that
//   synchronizes while the main thread waits for it cannot deadlock.
// - Deleting a thread that is still running sets Terminated and waits for it (a subclass's
//   destructor has then already run: call Terminate and WaitFor first where Execute uses the
//   subclass's members). Deleting a thread that never started ends it without Execute.
class TThread : public TObject {
public:
    explicit TThread(bool CreateSuspended);
    ~TThread() override;
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // Lets a suspended thread run; Start throws EThread when it was started already, Resume
    // then does nothing.
    void Start();
    void Resume();
    void Terminate();
    // Waits until the thread has finished and returns ReturnValue. Throws EThread when called
    // on the thread itself or on a thread that was never started.
    int WaitFor();

    void Synchronize(const TThreadMethod& method);
    static void Synchronize(TThread* thread, const TThreadMethod& method);
    // Queues the method to the main thread without waiting (at once on the main thread).
    void Queue(const TThreadMethod& method);
    static void Queue(TThread* thread, const TThreadMethod& method);

    bool GetTerminated() const { return terminated_.load(); }
    bool GetFinished() const;
    bool GetSuspended() const;
    uint32_t GetThreadID() const { return threadId_; }
    std::exception_ptr GetFatalException() const;

    VCL_READONLY_PROPERTY(TThread, bool, Terminated, GetTerminated);
    VCL_READONLY_PROPERTY(TThread, bool, Finished, GetFinished);
    VCL_READONLY_PROPERTY(TThread, bool, Suspended, GetSuspended);
    VCL_READONLY_PROPERTY(TThread, uint32_t, ThreadID, GetThreadID);
    // The exception that escaped Execute, if any.
    VCL_READONLY_PROPERTY(TThread, std::exception_ptr, FatalException, GetFatalException);

    bool FreeOnTerminate = false;
    TNotifyEvent OnTerminate;
    std::atomic<int> ReturnValue{0};

protected:
    virtual void Execute() = 0;
    // Runs OnTerminate on the main thread; called on the thread after Execute.
    virtual void DoTerminate();

private:
    enum class State { Suspended, Running, Finished, Abandoned };
    struct Alive;

    void ThreadProc();

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    State state_ = State::Suspended;
    std::atomic<bool> terminated_{false};
    uint32_t threadId_ = 0;
    bool idKnown_ = false;
    std::exception_ptr fatal_;
    std::thread thread_;
    std::shared_ptr<Alive> alive_;
};

// Runs the synchronized calls that worker threads have queued (main thread only); true when
// any ran.
bool CheckSynchronize();

// What shows a line of text: the core hands a text (a progress value) to an object it does not
// know through this; the GUI part's controls implement it (a control shows it as its text).
class ITextShow {
public:
    virtual ~ITextShow() = default;
    virtual void ShowText(const AnsiString& text) = 0;
};

}  // namespace Classes

using namespace Classes;

#include "platform/vcl/StringList.h"
