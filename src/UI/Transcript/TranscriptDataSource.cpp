// The header's Qt classes have no code of their own; their meta-object code compiles here, in
// the module's batch, instead of in a translation unit apart.
#include "UI/Transcript/TranscriptDataSource.h"

#include "moc_TranscriptDataSource.cpp"
