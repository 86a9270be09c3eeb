// The class library's ExtCtrls unit, headless core: TTimer.
#pragma once

#include "platform/vcl/Classes.h"
#include "platform/vcl/MessageLoop.h"
#include "platform/vcl/System.h"

namespace Extctrls {

// Calls OnTimer on the main thread every Interval milliseconds of the layer's clock while
// Enabled, from the message loop (Application->Run, ProcessMessages, waits that pump).
// Setting Interval or Enabled restarts the countdown; an Interval of 0 stops the timer.
class TTimer : public TComponent {
public:
    explicit TTimer(TComponent* AOwner);
    ~TTimer() override;

    unsigned GetInterval() const { return interval_; }
    void SetInterval(unsigned interval);
    bool GetEnabled() const { return enabled_; }
    void SetEnabled(bool enabled);

    VCL_PROPERTY(TTimer, unsigned, Interval, GetInterval, SetInterval);  // default 1000
    VCL_PROPERTY(TTimer, bool, Enabled, GetEnabled, SetEnabled);         // default true
    TNotifyEvent OnTimer;

protected:
    // Runs OnTimer(this) when set.
    virtual void Timer();

private:
    void Update();

    unsigned interval_ = 1000;
    bool enabled_ = true;
    vcl::TimerId id_ = 0;
};

}  // namespace Extctrls

#include "platform/vcl/ExtCtrlsImage.h"

using namespace Extctrls;
