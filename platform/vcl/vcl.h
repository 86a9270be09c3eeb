// Everything of the class-library layer's core.
#pragma once

#include "platform/vcl/System.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/SyncObjs.h"
#include "platform/vcl/MessageLoop.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/ExtCtrls.h"
