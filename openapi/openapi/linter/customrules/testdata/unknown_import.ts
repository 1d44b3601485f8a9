import { Rule } from "@vantorel-api/openapi-linter-types";
import leftPad from "left-pad";
export const x = leftPad;
