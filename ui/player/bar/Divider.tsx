interface DividerProps {
  /** Tailwind height and colour; 24 px at white 20 % unless a layout says otherwise. */
  className?: string;
}

export function BarDivider({ className = "h-6 bg-white/20" }: DividerProps) {
  return <span aria-hidden className={`mx-1 w-px flex-none ${className}`} />;
}
