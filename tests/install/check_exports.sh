#!/usr/bin/env bash
# check_exports.sh MODULE: the module exports only its C entry points and
# the support classes hosts share; everything else stays hidden.
set -euo pipefail
module=$1
# Every C entry point a host needs, each of them required: a host that cannot
# free the strings the XML interface hands out does not link.
c_entry_points=(_QV_Factory_Creation_Function_CQVODDManager GetLibXmlInterface
                QVGetResultName QVGetMediaSpace QVEraseMedia QVSurveySources
                QVListDiscFolder
                DllRegisterServer DllUnregisterServer
                DllGetClassObject DllCanUnloadNow SysAllocString
                SysAllocStringLen SysFreeString SysStringLen)
allowed_c="^($(IFS='|'; echo "${c_entry_points[*]}"))\$"
allowed_cxx='^(qvlib::(CQVError|CQVString|CQVPathString|CQVFile|CQVTextFile|CQVLog)::|qvlib::operator\+|(typeinfo|typeinfo name|vtable) for qvlib::(CQVError|CQVString|CQVPathString|CQVFile|CQVTextFile|CQVLog)$)'
bad=0
while read -r sym; do
  [ -z "$sym" ] && continue
  if [[ $sym == _Z* ]]; then
    plain=$(echo "$sym" | c++filt)
    [[ $plain =~ $allowed_cxx ]] || { echo "unexpected export: $plain" >&2; bad=1; }
  else
    [[ $sym =~ $allowed_c ]] || { echo "unexpected export: $sym" >&2; bad=1; }
  fi
done < <(nm -D --defined-only "$module" | awk '{print $3}')
exports=$(nm -D --defined-only "$module")
for needed in "${c_entry_points[@]}" _ZN5qvlib6CQVLog11GetInstanceEv _ZN5qvlib6CQVLog7LogInfoEPKwz \
              _ZN5qvlib9CQVString6FormatEPKwz _ZN5qvlib13CQVPathString12AddBackslashEv \
              _ZN5qvlib11CQVTextFile11WriteStringEPKw _ZN5qvlib8CQVError12GetErrorTextEv; do
  grep -q " $needed\$" <<<"$exports" || { echo "not exported: $needed" >&2; bad=1; }
done
# Hosts link the versioned name, so the module must carry it.
soname=$(objdump -p "$module" | awk '$1 == "SONAME" {print $2}')
[ "$soname" = libZARAZOD2.so.2 ] || { echo "SONAME is '$soname'" >&2; bad=1; }
exit $bad
