// CPipeDetectionWnd: messages, history and the loss test (placeholder).
#include "task/view/PipeDetectionWnd.h"
