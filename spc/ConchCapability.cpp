#include "Conch.h"

#include "histstat.h"

TCapabilityIndices ConchCapability(const TConchData &data, const TSubgroups &g, const TConchSettings &st) {
  THistRecord h;
  h.Data = data.Values;
  h.Subgroups = g.Numbers;
  h.Target = static_cast<double>(StrToFloatAny(st.Target));
  h.SubgroupSize = st.SubgroupSize > 0 ? g.Largest : 0;
  h.HasLSL = st.LowerSpecOn;
  h.HasUSL = st.UpperSpecOn;
  if (h.HasLSL) h.LSL = static_cast<double>(StrToFloatAny(st.Lsl));
  if (h.HasUSL) h.USL = static_cast<double>(StrToFloatAny(st.Usl));
  h.ClassCount = 10;
  h.AutoClasses = true;
  h.AlignToLimits = true;
  h.Cumulative = false;
  h.ExtremesGiven = false;
  ComputeHistStatistics(h);
  TCapabilityIndices c;
  c.Pp = h.Pp;
  c.Ppl = h.Ppl;
  c.Ppu = h.Ppu;
  c.Ppk = h.Ppk;
  c.Cp = h.Cp;
  c.Cpl = h.Cpl;
  c.Cpu = h.Cpu;
  c.Cpk = h.Cpk;
  c.Cpm = h.Cpm;
  return c;
}
