// Marks what libzazid_host exports. The library is built with hidden
// visibility, so only the classes and functions marked here (and the host
// services the filter resolves) are part of its interface.
#pragma once

#define ZAZID_HOST_API __attribute__((visibility("default")))
