import { useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import { trackEvent } from "../analytics";
import { emit, IN_SHELL, invoke, mediaPlayer } from "../bridge";
import { TAKES_CLICKS, useInputRegion } from "../components/inputRegion";
import { startWindowDrag } from "../components/windowDrag";
import { FocusHistoryView, useListeningRecorder } from "../history";
import {
  AudioMode,
  CompactLayout,
  ExpandedLayout,
  fitWindowToLayout,
  layoutWindowSize,
  LofiView,
  mainWindowSteps,
  mediaStateOf,
  NoiseView,
  PreferencesGeometry,
  readSleepFade,
  SleepButton,
  SleepController,
  SleepTimerSettings,
  type SleepChoice,
  SoundMixer,
  soundList,
  turnPage,
  UPDATE_NOTICE_ALLOWANCE,
  UpdateNotice,
  useLayoutSwitch,
  useLofiPlayback,
  usePlaybackTracker,
  useSoundEngine,
  type BarLayout,
  type TriggerSource,
} from "../player";
import {
  AboutSection,
  applyStoredMediaControls,
  GeneralWithShortcuts,
  PreferencesView,
  type PreferencesSection,
} from "../settings";
import { barListens } from "../shortcuts";
import {
  AwayNotice,
  CompactTimerButton,
  TimerControl,
  TimerAlertsView,
  TimerSettingsView,
  useAwayTimer,
  systemClock,
  useFocusTimer,
  useKeepAwake,
  useTimerNotifications,
  type LockedSounds,
  type TimerControlSource,
} from "../timer";
import {
  useShellActions,
  type ActionAnswer,
  type ActionResult,
  type MainWindowActions,
} from "./mainWindowActions";
import { remoteHandlers } from "./remoteHandlers";
import { publishSleepStatus } from "./traySleepStatus";
import i18n from "../i18n";
import {
  makeMainWindowParts,
  MainWindowPartsProvider,
  useMainWindowParts,
} from "./mainWindowParts";

// The shell answers with its install flow; there is nothing to do here when it cannot be told.
const installUpdate = () => void emit("trigger-update-install", null).catch(() => undefined);

const isPreferencesShortcut = (event: KeyboardEvent) =>
  (event.ctrlKey || event.metaKey) && event.code === "Comma";

/** The main window as the app runs it, made of the app's own parts. */
export default function AppMainWindow() {
  return (
    <MainWindowPartsProvider make={makeMainWindowParts}>
      <MainWindow />
    </MainWindowPartsProvider>
  );
}

/** The main window's whole content: the player bar, and the Preferences view in its place. */
export function MainWindow() {
  const parts = useMainWindowParts();
  const { settings, lofi, ownLofi, sessions: sessionStore } = parts;
  const { engine, state: mix } = useSoundEngine(undefined, parts.engine);
  const [audioMode] = useState(() => new AudioMode(engine, lofi, settings.mixToResume));
  const [geometry] = useState(() => new PreferencesGeometry(mainWindowSteps));
  const { mode } = useSyncExternalStore(audioMode.subscribe, audioMode.getState);
  // The bar draws again on every change of the presets or the last mix, which Play may start.
  const { presets } = useSyncExternalStore(settings.subscribe, settings.getState);
  const lofiState = useLofiPlayback(lofi);
  useListeningRecorder(mix, lofiState);
  usePlaybackTracker({ lofi: lofiState, mix, audioMode });
  const {
    engine: timerEngine,
    runs: timer,
    state: timerState,
  } = useFocusTimer({
    clock: parts.timerClock,
    chimes: parts.timerChimes,
    recordTimerSession: parts.recordTimerSession,
    activeSounds: mix.activeSounds,
  });
  const { timerAlerts } = parts;
  // Read after the player's own read, which the first sound waits for.
  useEffect(() => {
    settings.whenRestored(() => void timerAlerts.load());
  }, [settings, timerAlerts]);
  useTimerNotifications(timerEngine, timer, timerAlerts);

  // In memory only: a sleep timer ends with the app.
  const [sleep] = useState(
    () =>
      new SleepController({
        clock: parts.timerClock ?? systemClock,
        engine,
        lofi: () => lofi,
        timer: () => timerEngine.getState(),
      }),
  );
  useEffect(() => () => sleep.close(), [sleep]);
  // The tray's Sleep Timer status line follows the timer.
  const sleepClock = parts.timerClock ?? systemClock;
  useEffect(() => {
    if (!IN_SHELL) return;
    return publishSleepStatus(sleep, sleepClock, (status) => {
      void invoke("update_sleep_status", { ...status }).catch(() => undefined);
    });
  }, [sleep, sleepClock]);

  const [currentPresetId, setCurrentPresetId] = useState<string | null>(null);
  const [noisePage, setNoisePage] = useState(0);
  const [panel, setPanel] = useState<PreferencesSection | null>(null);
  const openPanelRef = useRef<PreferencesSection | null>(null);
  // While the update notice shows, every layout keeps its extra height above the bar: the
  // window is that much taller and the bar centres itself in the part below it.
  const noticeEnlargesWindow = useRef(false);
  const [noticeRoom, setNoticeRoom] = useState(false);
  const setNoticeEnlargesWindow = useCallback((enlarged: boolean) => {
    noticeEnlargesWindow.current = enlarged;
    setNoticeRoom(enlarged);
  }, []);
  const fitWindow = useCallback(
    (layout: BarLayout) =>
      mainWindowSteps.run((window) =>
        fitWindowToLayout(window, layoutWindowSize(layout, noticeEnlargesWindow.current)),
      ),
    [],
  );
  const { isCompact, isResizing, requestSwitch } = useLayoutSwitch(fitWindow);
  useInputRegion();

  useEffect(() => {
    void settings.start();
    return () => settings.dispose();
  }, [settings]);
  // Started by the launch already, unless the window runs without it.
  useEffect(() => void soundList.start(), []);

  // What the desktop's media controls show, sent on every change.
  const media = mediaStateOf({
    mode,
    mix,
    lofi: lofiState,
    presets,
    loadedPresetId: currentPresetId,
  });
  const { status, title, artist, track, volume: mediaVolume, canGoNext, canGoPrevious } = media;
  useEffect(() => {
    if (!IN_SHELL) return;
    void mediaPlayer
      .publish({ status, title, artist, track, volume: mediaVolume, canGoNext, canGoPrevious })
      .catch(() => undefined);
  }, [status, title, artist, track, mediaVolume, canGoNext, canGoPrevious]);
  useEffect(() => {
    void applyStoredMediaControls().catch(() => undefined);
  }, []);

  // The master volume is the engine's, kept with the mix; the stream plays under it too.
  useEffect(() => lofi?.setMasterVolume(mix.masterVolume), [lofi, mix.masterVolume]);

  useEffect(() => {
    if (!ownLofi) return;
    ownLofi.start();
    return () => ownLofi.dispose();
  }, [ownLofi]);

  const openPanel = useCallback(
    (section: PreferencesSection) => {
      const previous = openPanelRef.current;
      if (previous === section) return;
      openPanelRef.current = section;
      // Each time the mixer shows, it starts from the most recent preset.
      // The presets may still be on their way from the store when the mixer opens.
      if (section === "sounds") {
        settings.whenRestored(() => {
          if (openPanelRef.current !== "sounds") return;
          const recent = settings.applyMostRecentPreset();
          if (recent !== null) setCurrentPresetId(recent);
        });
      }
      if (previous === null && IN_SHELL) void geometry.open();
      setPanel(section);
    },
    [settings, geometry],
  );

  const closePanel = useCallback(() => {
    if (openPanelRef.current === null) return;
    openPanelRef.current = null;
    setPanel(null);
    if (IN_SHELL) void geometry.close();
  }, [geometry]);

  // Read at the moment of the call, so shortcuts always act on the current mode.
  const togglePlayback = useCallback(
    (source: TriggerSource) => audioMode.togglePlayback(source),
    [audioMode],
  );

  const switchMode = useCallback(
    (source: TriggerSource) =>
      audioMode.setMode(audioMode.getState().mode === "noise" ? "lofi" : "noise", source),
    [audioMode],
  );

  const actions = useMemo<MainWindowActions>(() => {
    const remote = remoteHandlers({
      audioMode,
      engine,
      settings,
      lofi,
      timer,
      setCurrentPresetId,
      sounds: soundList,
    });
    // What these act on (the presets, the mix to resume) is there once the record is read.
    const restored =
      <A extends unknown[]>(handler: (...args: A) => ActionResult) =>
      (...args: A) =>
        new Promise<ActionAnswer>((resolve) =>
          settings.whenRestored(() => resolve(handler(...args))),
        );
    return {
      "open-preferences": openPanel,
      "toggle-playback": togglePlayback,
      "toggle-mode": switchMode,
      "toggle-timer": () => timer.handleTimerTogglePlayPause(),
      play: restored(remote.play),
      pause: restored(remote.pause),
      next: restored(remote.next),
      previous: restored(remote.previous),
      "apply-preset": restored(remote["apply-preset"]),
      "toggle-sound": restored(remote["toggle-sound"]),
      "set-mode": restored(remote["set-mode"]),
      "set-volume": restored(remote["set-volume"]),
      "start-timer": remote["start-timer"],
      "stop-timer": remote["stop-timer"],
      "reset-timer": remote["reset-timer"],
      sleep: (choice) => {
        if (choice === 0) {
          sleep.cancel();
          return null;
        }
        const focusEnd = choice === "focus-end";
        return readSleepFade().then((fade) =>
          sleep.start(focusEnd ? { focusEnd } : { minutes: choice }, fade)
            ? null
            : i18n.t(focusEnd ? "remote.sleepNoFocusRun" : "remote.sleepMinutes"),
        );
      },
    };
  }, [openPanel, togglePlayback, switchMode, timer, audioMode, engine, settings, lofi, sleep]);
  useShellActions(actions, barListens);

  useEffect(() => {
    const openGeneral = (event: KeyboardEvent) => {
      if (!isPreferencesShortcut(event)) return;
      event.preventDefault();
      actions["open-preferences"]("general");
    };
    window.addEventListener("keydown", openGeneral);
    return () => window.removeEventListener("keydown", openGeneral);
  }, [actions]);

  const turnNoisePage = useCallback((step: number) => setNoisePage((p) => turnPage(p, step)), []);
  const clearSelection = useCallback(() => engine.stopAll(), [engine]);

  const playingNow = mode === "lofi" ? (lofiState?.isPlaying ?? false) : mix.isPlaying;
  const canPlay = playingNow || audioMode.canPlay();
  useKeepAwake(mix.isPlaying || (lofiState?.isPlaying ?? false), timerAlerts);
  const lockedSounds = useMemo<LockedSounds>(() => {
    // Read at the moment of the lock, as the bar's Play button would see it.
    const playing = () =>
      audioMode.getState().mode === "lofi"
        ? lofi.getState().isPlaying
        : engine.getState().isPlaying;
    return {
      pause: () => {
        if (!playing()) return false;
        audioMode.togglePlayback("screen_lock");
        return true;
      },
      resume: () => {
        if (!playing()) audioMode.togglePlayback("screen_lock");
      },
    };
  }, [audioMode, lofi, engine]);
  useAwayTimer(timerEngine, timerAlerts, lockedSounds);
  // Without a mix to start, the compact button still starts and pauses the timer.
  const toggleCompactPlay = () => {
    actions["toggle-playback"]("ui");
    actions["toggle-timer"]("ui");
  };

  const openTimerSettings = (source: TimerControlSource) => {
    trackEvent("modal_opened", { modal: "timer_settings", source });
    actions["open-preferences"]("timer");
  };
  const chooseSleep = (minutes: number | null) => void actions.sleep(minutes ?? 0);
  const startSleep = (choice: SleepChoice) =>
    void readSleepFade().then((fade) => sleep.start(choice, fade));
  const sleepButton = <SleepButton sleep={sleep} onChoose={chooseSleep} />;
  const timerControl = (source: "expanded_view" | "lofi_view") => (
    <>
      <TimerControl
        state={timerState}
        source={source}
        onTogglePlayPause={() => actions["toggle-timer"]("ui")}
        onFinish={timer.handleTimerFinish}
        onReset={timer.handleTimerReset}
        onOpenSettings={openTimerSettings}
        onExtend={timer.handleExtend}
        onStartBreak={timer.handleStartBreak}
        onSkipBreak={timer.handleSkipBreak}
        onKeepAway={timerEngine.keepAway}
        onDiscardAway={timerEngine.discardAway}
      />
      {sleepButton}
    </>
  );

  const preferencesOpen = panel !== null;
  const hidden = preferencesOpen || isResizing;

  return (
    <>
      <UpdateNotice onInstall={installUpdate} onWindowEnlargedChange={setNoticeEnlargesWindow} />
      <div
        data-testid="floating-bar"
        {...TAKES_CLICKS}
        aria-hidden={preferencesOpen || undefined}
        inert={preferencesOpen}
        onMouseDown={startWindowDrag}
        style={noticeRoom ? { marginTop: UPDATE_NOTICE_ALLOWANCE } : undefined}
        className={`flex cursor-default items-center gap-2 rounded-full border border-white/10 bg-[#1A1A1A]/95 shadow-[0_8px_24px_rgb(0_0_0/0.35)] select-none [transition:opacity_100ms_ease,background-color_300ms_ease,padding_300ms_ease] hover:bg-[#242424]/90 ${
          isCompact ? "px-3 py-2" : "h-16 w-[min(720px,calc(100vw-24px))] px-5 py-3"
        } ${hidden ? "pointer-events-none opacity-0" : "opacity-100"}`}
      >
        {isCompact ? (
          <CompactLayout
            mode={mode}
            playing={playingNow}
            activeSounds={mix.activeSounds}
            lofiTitle={lofiState?.currentTrack.title ?? null}
            timerSlot={
              <>
                <CompactTimerButton state={timerState} onOpenSettings={openTimerSettings} />
                {timerState.awayMs > 0 && (
                  <AwayNotice
                    awayMs={timerState.awayMs}
                    onKeep={timerEngine.keepAway}
                    onDiscard={timerEngine.discardAway}
                  />
                )}
                {sleepButton}
              </>
            }
            onTogglePlay={toggleCompactPlay}
            onExpand={requestSwitch}
          />
        ) : (
          <ExpandedLayout
            mode={mode}
            onSwitchMode={() => actions["toggle-mode"]("ui")}
            onCompact={requestSwitch}
            lofiView={
              lofiState && (
                <LofiView state={lofiState} playback={lofi} timerSlot={timerControl("lofi_view")} />
              )
            }
            noiseView={
              <NoiseView
                page={noisePage}
                mix={mix}
                onTurnPage={turnNoisePage}
                onToggleSound={audioMode.toggleSound}
                onVolumeChange={engine.handleVolumeChange}
                onToggleMute={() => engine.toggleMute()}
                canPlay={canPlay}
                onTogglePlay={() => actions["toggle-playback"]("ui")}
                timerSlot={timerControl("expanded_view")}
              />
            }
          />
        )}
      </div>

      {panel && (
        <PreferencesView
          section={panel}
          onSelect={actions["open-preferences"]}
          onClose={closePanel}
          content={{
            sounds: (
              <SoundMixer
                activeSounds={mix.activeSounds}
                volumes={mix.volumes}
                presets={presets}
                currentPresetId={currentPresetId}
                onCurrentPresetChange={setCurrentPresetId}
                onToggleSound={audioMode.toggleSound}
                onVolumeChange={engine.handleVolumeChange}
                onClearSelection={clearSelection}
                operations={settings}
              />
            ),
            timer: (
              <TimerSettingsView
                state={timerState}
                actions={{
                  toggleAutoRepeat: timerEngine.toggleAutoRepeat,
                  setFocusDuration: timerEngine.setFocusDuration,
                  setBreakDuration: timerEngine.setBreakDuration,
                  handleToggleMode: timer.handleToggleMode,
                  handleSetPreset: timer.handleSetPreset,
                  handleSetCustom: timer.handleSetCustom,
                  handleTimerStart: timer.handleTimerStart,
                }}
                onClose={closePanel}
                alerts={<TimerAlertsView alerts={timerAlerts} />}
              >
                <SleepTimerSettings sleep={sleep} onStart={startSleep} onOff={sleep.cancel} />
              </TimerSettingsView>
            ),
            history: <FocusHistoryView store={sessionStore} />,
            general: <GeneralWithShortcuts />,
            about: <AboutSection />,
          }}
        />
      )}
    </>
  );
}
