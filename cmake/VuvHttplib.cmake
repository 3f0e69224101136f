# cpp-httplib, for the engine's virtual hosts, the tests' loopback sites and
# the benchmarks: sets vuv_httplib to the target to link. Debian ships a
# compiled library with only a pkg-config file.
if(TARGET httplib::httplib)
  set(vuv_httplib httplib::httplib)
elseif(TARGET PkgConfig::CPP_HTTPLIB)
  set(vuv_httplib PkgConfig::CPP_HTTPLIB)
else()
  find_package(httplib QUIET)
  if(TARGET httplib::httplib)
    set(vuv_httplib httplib::httplib)
  else()
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(CPP_HTTPLIB REQUIRED IMPORTED_TARGET GLOBAL cpp-httplib)
    set(vuv_httplib PkgConfig::CPP_HTTPLIB)
  endif()
endif()
