// The class library's core: strings, exceptions, dates and Format (System, SysUtils), components
// and threads (Classes), locks and events (SyncObjs), the message loop and the string table.
// It needs no display: the drive library, discovery and the read/write test engine include this
// and nothing else of the class library. Forms, controls and the display are the GUI part
// (vcl.h, Forms.h, Controls.h, ...).
#pragma once

#include "platform/vcl/System.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/SyncObjs.h"
#include "platform/vcl/MessageLoop.h"
