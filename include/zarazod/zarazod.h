// Everything a host of ZARAZOD2 needs.
#ifndef ZARAZOD_ZARAZOD_H_
#define ZARAZOD_ZARAZOD_H_

#include <zarazod/wintypes.h>
#include <zarazod/export.h>
#include <zarazod/qverror.h>
#include <zarazod/qvstring.h>
#include <zarazod/qvpathstring.h>
#include <zarazod/qvresultname.h>
#include <zarazod/qvfile.h>
#include <zarazod/qvtextfile.h>
#include <zarazod/qvlog.h>
#include <zarazod/qvoddmanager.h>
#include <zarazod/qvmediainfo.h>
#include <zarazod/qverasemedia.h>
#include <zarazod/qvmediaspace.h>
#include <zarazod/qvsourcesurvey.h>
#include <zarazod/qvdiscfolder.h>
#include <zarazod/qvwriterevent.h>
#include <zarazod/qvwritercallback.h>
#include <zarazod/qvwriter.h>
#include <zarazod/qvxml.h>

#endif  // ZARAZOD_ZARAZOD_H_
