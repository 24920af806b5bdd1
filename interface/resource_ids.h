#pragma once

#define IDS_PROJECT_NAME 100
#define IDR_CONTROLS 108
