// The class library's core (Core.h) with the forms and the timer of its GUI part.
#pragma once

#include "platform/vcl/Core.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/ExtCtrls.h"
