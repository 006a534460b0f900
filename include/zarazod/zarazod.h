// Everything a host of ZARAZOD2 needs.
#ifndef ZARAZOD_ZARAZOD_H_
#define ZARAZOD_ZARAZOD_H_

#include <zarazod/wintypes.h>
#include <zarazod/export.h>
#include <zarazod/qverror.h>
#include <zarazod/qvstring.h>
#include <zarazod/qvpathstring.h>
#include <zarazod/qvfile.h>
#include <zarazod/qvtextfile.h>
#include <zarazod/qvlog.h>

#endif  // ZARAZOD_ZARAZOD_H_
