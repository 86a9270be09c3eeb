/*
 * Keeps component ownership and runs worker threads. A TComponent holds the components it owns and
 * deletes them in its destructor, and insert and remove keep each child's owner link and its
 * owner's list in step. A TThread starts its std::thread at once, but that thread waits in
 * ThreadProc in the Suspended state, under mutex_ and changed_, until Start, Resume, the queued
 * deferred start or the destructor changes the state. ThreadProc then runs Execute and DoTerminate
 * and marks the thread Finished. WaitFor and the destructor wait for Finished; on the main thread
 * they keep serving its queue, so Synchronize calls from the thread still run.
 */
#include "platform/vcl/Classes.h"

#include <algorithm>
#include <system_error>

#include "platform/vcl/MessageLoop.h"
#include "platform/win32/win32.h"

namespace Classes {

// ---- TComponent ----

TComponent::TComponent(TComponent* AOwner) {
    if (AOwner) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
    // Children are deleted last-added first, and each is unlinked before it is deleted, so its own
    // destructor skips RemoveComponent on this owner.
    while (!components_.empty()) {
        TComponent* component = components_.back();
        components_.pop_back();
        component->owner_ = nullptr;
        delete component;
    }
    // This component leaves its own owner's list only after all its children are gone.
    if (owner_) owner_->RemoveComponent(this);
}

TComponent* TComponent::GetComponent(int index) const {
    if (index < 0 || index >= GetComponentCount())
        throw EListError(Format("List index out of bounds (%d)", index));
    return components_[static_cast<size_t>(index)];
}

TComponent* TComponent::FindComponent(const AnsiString& name) const {
    // An empty name matches nothing, even an owned component whose Name is empty.
    if (name.IsEmpty()) return nullptr;
    for (TComponent* component : components_)
        if (SameText(component->Name, name)) return component;
    return nullptr;
}

void TComponent::InsertComponent(TComponent* component) {
    // A null component, or one this already owns, is ignored, so no component is listed twice; one
    // owned elsewhere is first taken out of that owner's list.
    if (!component || component->owner_ == this) return;
    if (component->owner_) component->owner_->RemoveComponent(component);
    component->owner_ = this;
    components_.push_back(component);
}

void TComponent::RemoveComponent(TComponent* component) {
    auto it = std::find(components_.begin(), components_.end(), component);
    // A component not owned here is left as it is, owner link included.
    if (it == components_.end()) return;
    components_.erase(it);
    component->owner_ = nullptr;
}

// ---- TThread ----

// The link from a deferred start (queued on the main thread) to its thread, cut when the
// thread object goes away first.
struct TThread::Alive {
    std::mutex mutex;
    TThread* thread;
    explicit Alive(TThread* t) : thread(t) {}
};

// alive_ exists before the thread starts, so the deferred start below can hold a link to it.
TThread::TThread(bool CreateSuspended) : alive_(std::make_shared<Alive>(this)) {
    try {
        thread_ = std::thread([this] { ThreadProc(); });
    } catch (const std::system_error& e) {
        throw EThread(AnsiString("Thread creation error: ") + e.what());
    }
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // Waits until ThreadProc has stored the thread id, so ThreadID is valid once the
        // constructor returns.
        changed_.wait(lock, [this] { return idKnown_; });
    }
    if (!CreateSuspended) {
        // The queued start holds only a weak link. If the object was deleted in the meantime, the
        // link is expired or its thread pointer is null and the start does nothing; Resume itself
        // ignores a thread that is no longer suspended.
        std::weak_ptr<Alive> link = alive_;
        vcl::PostToMainThread([link] {
            if (std::shared_ptr<Alive> alive = link.lock()) {
                std::lock_guard<std::mutex> lock(alive->mutex);
                if (alive->thread) alive->thread->Resume();
            }
        });
    }
}

TThread::~TThread() {
    {
        // The link is cut under its mutex, so a deferred start running now either finishes its
        // Resume first or sees null.
        std::lock_guard<std::mutex> lock(alive_->mutex);
        alive_->thread = nullptr;
    }
    // A std::thread cannot join itself, so on its own thread the object is detached instead of
    // waited for.
    if (thread_.joinable() && thread_.get_id() == std::this_thread::get_id()) {
        // FreeOnTerminate: the thread deletes its own object at its very end.
        thread_.detach();
        return;
    }
    State state;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        state = state_;
        // A thread that never started is marked Abandoned under the lock; the notify below ends
        // ThreadProc's wait, and ThreadProc returns without running Execute.
        if (state_ == State::Suspended) state_ = State::Abandoned;
    }
    if (state == State::Suspended) {
        changed_.notify_all();
    } else if (state == State::Running) {
        // Setting Terminated asks Execute to stop. On the main thread the wait keeps serving the
        // queue, so a Synchronize from the thread does not block it.
        terminated_ = true;
        auto finished = [this] {
            std::lock_guard<std::mutex> lock(mutex_);
            return state_ == State::Finished;
        };
        if (vcl::IsMainThread()) {
            vcl::WaitServingQueue(finished);
        } else {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return state_ == State::Finished; });
        }
    }
    // A thread that was already Finished or Abandoned is joined here without any other wait.
    if (thread_.joinable()) thread_.join();
}

void TThread::ThreadProc() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        threadId_ = GetCurrentThreadId();
        idKnown_ = true;
    }
    changed_.notify_all();
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The thread stays here until Start, Resume or the destructor changes the state.
        changed_.wait(lock, [this] { return state_ != State::Suspended; });
        if (state_ == State::Abandoned) return;
    }
    // The exception leaves its handler before it is published, so that this thread is done with
    // it by the time another one reads FatalException.
    std::exception_ptr fatal;
    try {
        // A Terminate before the start skips Execute, but DoTerminate still runs.
        if (!terminated_) Execute();
    } catch (...) {
        fatal = std::current_exception();
    }
    if (fatal) {
        std::lock_guard<std::mutex> lock(mutex_);
        fatal_ = std::move(fatal);
    }
    // FreeOnTerminate is read before OnTerminate runs and before Finished is published, because
    // once another thread sees Finished it may delete this object.
    const bool freeObject = FreeOnTerminate;
    try {
        DoTerminate();
    } catch (...) {
        // An exception of OnTerminate ends here; the thread still finishes.
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        state_ = State::Finished;
    }
    changed_.notify_all();
    vcl::WakeMainThread();
    // After Finished only the local copy is used; no member is touched before the delete.
    if (freeObject) delete this;
}

void TThread::DoTerminate() {
    if (OnTerminate) Synchronize([this] { OnTerminate(this); });
}

void TThread::Start() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (state_ != State::Suspended) throw EThread("Cannot call Start on a running or suspended thread");
        state_ = State::Running;
    }
    changed_.notify_all();
}

void TThread::Resume() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (state_ != State::Suspended) return;
        state_ = State::Running;
    }
    changed_.notify_all();
}

void TThread::Terminate() { terminated_ = true; }

int TThread::WaitFor() {
    if (thread_.get_id() == std::this_thread::get_id()) throw EThread("Cannot call WaitFor on the thread itself");
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A thread that is already Finished returns its ReturnValue without waiting.
        if (state_ == State::Suspended || state_ == State::Abandoned)
            throw EThread("Cannot call WaitFor on a thread that was not started");
    }
    if (vcl::IsMainThread()) {
        vcl::WaitServingQueue([this] {
            std::lock_guard<std::mutex> lock(mutex_);
            return state_ == State::Finished;
        });
    } else {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return state_ == State::Finished; });
    }
    return ReturnValue;
}

void TThread::Synchronize(const TThreadMethod& method) { vcl::SendToMainThread(method); }

void TThread::Synchronize(TThread*, const TThreadMethod& method) { vcl::SendToMainThread(method); }

void TThread::Queue(const TThreadMethod& method) { Queue(this, method); }

void TThread::Queue(TThread*, const TThreadMethod& method) {
    // On the main thread the method runs at once instead of being posted.
    if (vcl::IsMainThread())
        method();
    else
        vcl::PostToMainThread(method);
}

bool TThread::GetFinished() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_ == State::Finished;
}

bool TThread::GetSuspended() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_ == State::Suspended;
}

std::exception_ptr TThread::GetFatalException() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return fatal_;
}

// Off the main thread it returns false and runs nothing.
bool CheckSynchronize() { return vcl::IsMainThread() && vcl::ProcessPosted(); }

}  // namespace Classes
