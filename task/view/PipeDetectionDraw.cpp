// CPipeDetectionWnd: drawing (placeholder).
#include "task/view/PipeDetectionWnd.h"
