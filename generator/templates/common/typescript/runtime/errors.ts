// Errors raised by the SDK. Every HTTP error extends SDKError; failures before a response
// arrives are ConnectionError, RequestTimeoutError or RequestAbortedError.

/** The most body text an error message quotes. */
const messageBodyLimit = 512;

/** An HTTP response the SDK treats as an error: carries the status, headers and body text. */
export class SDKError extends Error {
  readonly statusCode: number;
  readonly headers: Headers;
  readonly body: string;
  readonly rawResponse: Response;

  constructor(message: string, response: Response, body: string) {
    const shown = body.length > messageBodyLimit ? body.slice(0, messageBodyLimit) + "..." : body;
    super(`${message}: status ${response.status}${shown ? `: ${shown}` : ""}`);
    this.name = "SDKError";
    this.statusCode = response.status;
    this.headers = response.headers;
    this.body = body;
    this.rawResponse = response;
  }

  /** Reads the response body and builds the error (the body is consumed). */
  static async fromResponse(response: Response, message = "API error occurred"): Promise<SDKError> {
    return new SDKError(message, response, await readBodyText(response));
  }
}

/** Reads a response body as text; a body that cannot be read gives the empty text. */
export async function readBodyText(response: Response): Promise<string> {
  try {
    return await response.text();
  } catch {
    return "";
  }
}

/** A value (response body or input) that does not match the model; `path` locates the fault. */
export class SDKValidationError extends Error {
  readonly rawValue: unknown;
  readonly path: string;
  readonly cause: unknown;

  constructor(message: string, rawValue: unknown, path = "", cause?: unknown) {
    super(path ? `${path}: ${message}` : message);
    this.name = "SDKValidationError";
    this.rawValue = rawValue;
    this.path = path;
    this.cause = cause;
  }
}

/** The request could not be sent or no response arrived (DNS, refused connection, reset). */
export class ConnectionError extends Error {
  readonly cause: unknown;
  constructor(message: string, cause?: unknown) {
    super(message);
    this.name = "ConnectionError";
    this.cause = cause;
  }
}

/** The request took longer than its timeout. */
export class RequestTimeoutError extends Error {
  readonly timeoutMs: number;
  constructor(timeoutMs: number) {
    super(`request timed out after ${timeoutMs}ms`);
    this.name = "RequestTimeoutError";
    this.timeoutMs = timeoutMs;
  }
}

/** The caller's signal aborted the request. */
export class RequestAbortedError extends Error {
  readonly cause: unknown;
  constructor(cause?: unknown) {
    super("request was aborted");
    this.name = "RequestAbortedError";
    this.cause = cause;
  }
}
