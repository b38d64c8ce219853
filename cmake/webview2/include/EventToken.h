// The SDK header asks for the Windows SDK's spelling; mingw-w64 ships the same declarations in lower case.
#pragma once
#include <eventtoken.h>
