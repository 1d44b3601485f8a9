// Stand-in for the runtime's errors module while a package is checked without it: the two
// classes the models use, with the runtime's constructors.
export class SDKError extends Error {
  readonly statusCode: number;
  readonly headers: Headers;
  readonly body: string;
  readonly rawResponse: Response;
  constructor(message: string, rawResponse: Response, body: string) {
    super(message);
    this.name = "SDKError";
    this.statusCode = rawResponse.status;
    this.headers = rawResponse.headers;
    this.body = body;
    this.rawResponse = rawResponse;
  }
}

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
