// The look shared by the boxes of the General section and the settings content.
export const settingsBox =
  "flex flex-col gap-3 rounded-2xl border border-white/10 bg-white/[0.03] p-4";
export const settingsBoxTitle = "text-[13px] font-semibold text-white";
