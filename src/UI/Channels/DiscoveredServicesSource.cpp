// The header's Qt classes have no code of their own; their meta-object code compiles here, in
// the module's batch, instead of in a translation unit apart.
#include "UI/Channels/DiscoveredServicesSource.h"

#include "moc_DiscoveredServicesSource.cpp"
