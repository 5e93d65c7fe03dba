#!/bin/sh
# Checks that a LumaroComms build exports its C interface, the roll and saturation strategy classes, and nothing else.
lib="$1"
[ -f "$lib" ] || { echo "no library at $lib"; exit 1; }
syms=$(nm -D --defined-only "$lib" | awk '{print $3}')
echo "$syms" | grep -qx 'LUM_StartLumaroNetworkWithResult' || { echo "C interface missing"; exit 1; }
classes='MapSectorHandleAngleToBeamIndex|ActiveRollCompensationStrategy|DMGDataRollCompensationStrategy|NonSaturationPointCalculationVariables|CalculateNonSaturationPoint|IntensitySaturationDetector|IntensitySaturationIndicationStrategy'
for c in CMapSectorHandleAngleToBeamIndex CDMGDataRollCompensationStrategy CIntensitySaturationIndicationStrategy CCalculateNonSaturationPoint; do
  echo "$syms" | grep -q "$c" || { echo "strategy class $c missing"; exit 1; }
done
other=$(echo "$syms" | grep -v -E '^(LUM|LUMX|LUMHUB|VANT)_' | grep -v -E "$classes" | grep -v '^$')
if [ -n "$other" ]; then
  echo "exported beyond the C interface and the strategy classes:"; echo "$other"; exit 1
fi
if nm -D "$lib" | grep -q CStatBuf; then echo "CStatBuf is exported"; exit 1; fi
echo "exports: $(echo "$syms" | wc -l) symbols"
