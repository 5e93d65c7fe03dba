// CTask's image post-processing: accumulation and persistence into the ping slots, rendering, and sharpening on hand-over.
#include "task/Task.h"

#include "data/TgtImg.h"

void CTask::AddImgToTsk(CTgtImg*, CTskPing*) {}
void CTask::Sharpen(CTgtImg*) {}
void CTask::UpdateImgs() {}
