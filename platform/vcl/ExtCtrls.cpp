/*
 * Implements TTimer over the layer's timer registry. The constructor registers one callback that
 * runs Timer, and the destructor removes it. Each real change of Interval or Enabled goes through
 * Update, which starts or stops that registered timer.
 */
#include "platform/vcl/ExtCtrls.h"

namespace Extctrls {

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner) {
    id_ = vcl::AddTimer([this] { Timer(); });
    Update();
}

TTimer::~TTimer() { vcl::RemoveTimer(id_); }

void TTimer::SetInterval(unsigned interval) {
    if (interval == interval_) return;
    interval_ = interval;
    Update();
}

void TTimer::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    Update();
}

void TTimer::Update() {
    if (enabled_ && interval_ > 0)
        vcl::StartTimer(id_, interval_);
    else
        vcl::StopTimer(id_);
}

void TTimer::Timer() {
    // A copy, so that a handler may delete its own timer.
    const TNotifyEvent handler = OnTimer;
    if (handler) handler(this);
}

}  // namespace Extctrls
