import type { FetchPlaylist } from "../player/lofi/fetchPlaylist";

interface Request {
  url: string;
  cache: RequestCache;
  signal: AbortSignal;
  resolve: (response: Response) => void;
  reject: (error: unknown) => void;
}

/** The playlist's host: every request waits until the test answers or fails it. */
export class FakePlaylistHost {
  readonly requests: Request[] = [];

  readonly fetch: FetchPlaylist = (url, { cache, signal }) =>
    new Promise<Response>((resolve, reject) => {
      const request = { url, cache, signal, resolve, reject };
      signal.addEventListener("abort", () =>
        reject(new DOMException("The operation was aborted.", "AbortError")),
      );
      this.requests.push(request);
    });

  /** Requests neither answered nor aborted. */
  get open(): Request[] {
    return this.requests.filter((request) => !request.signal.aborted && !answered.has(request));
  }

  /** Answers the open request with a JSON body (a string is sent as it is). */
  answer(body: unknown, status = 200): void {
    const request = this.takeOpen();
    const text = typeof body === "string" ? body : JSON.stringify(body);
    request.resolve(new Response(text, { status }));
  }

  /** Fails the open request as a network error does. */
  fail(): void {
    this.takeOpen().reject(new TypeError("Failed to fetch"));
  }

  private takeOpen(): Request {
    const request = this.open[0];
    if (!request) throw new Error("no playlist request is open");
    answered.add(request);
    return request;
  }
}

const answered = new WeakSet<object>();
