// CPipeDetectionWnd: the pipe-detection display (placeholder until it lands).
#pragma once
