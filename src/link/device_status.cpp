// The one DeviceStatus of the run and its lock (see device_status.h for who
// may touch it when).
#include "link/device_status.h"

DeviceStatus device_status;
std::mutex status_lock;
