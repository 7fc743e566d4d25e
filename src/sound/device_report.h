#pragma once

#include <string>

// Where a device tells of a problem the user should know about, such as a
// channel buffer the mixer refused. The device goes on without it.
class DeviceReport {
public:
    virtual ~DeviceReport() = default;
    // `what` names the buffer, for example "pulse 1 duty 2".
    virtual void BufferRefused(const std::string& what) = 0;
};
