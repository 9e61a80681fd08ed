# Reference values of models without the constant term for regression/tests/rlm_test.cpp
# (NoConstantModelsMatchLm).
# Reproduce with:  Rscript r_no_constant_reference.R > r_no_constant_reference.txt   (R 4.2.2)
# Run from this folder (NoInt1.dat and NoInt2.dat are read from it).
#
# Cases marked "centred 0" are fits through the origin: the figures of summary.lm for a formula
# with "0 +" (R-squared and F about 0, F on p and n - p degrees of freedom, SST = sum(y^2),
# SSR = sum(fitted^2)). They include columns that are nearly constant (relative spreads from 2e-4
# down to 2e-10, at offsets from 7.5e-4 to 1e10), where the column does not contain the constant,
# a mixture typed with four decimals (a third as 0.3333, so its components miss 1 by 1e-4), and
# NIST's NoInt1 and NoInt2.
# Cases marked "centred 1" are mixtures whose components add up to 1 in decimal: the constant lies
# in the span of the columns and the analysis is the centred one, computed here from lm's fit as in
# scheffe_reference.R (SST = sum((y - mean(y))^2), SSR = sum((fitted - mean(y))^2), F on p - 1
# and n - p degrees of freedom).
# Each case writes its term names, its data ("data <name> <values...>", response first, as R
# holds them, 17 significant digits) and the figures.
g <- function(x) paste(sprintf("%.17g", x), collapse = " ")
emit <- function(key, x) cat(key, g(x), "\n")

case <- function(name, df, terms, centred) {
  vars <- setdiff(names(df), "y")
  rhs <- paste(sapply(terms, function(t) {
    idx <- as.integer(strsplit(sub("^b", "", t), ",")[[1]])
    paste0("I(", paste(vars[idx], collapse = "*"), ")")
  }), collapse = " + ")
  fit <- lm(as.formula(paste("y ~ 0 +", rhs)), data = df)
  s <- summary(fit)
  y <- df$y
  n <- length(y)
  p <- length(coef(fit))
  e <- residuals(fit)
  h <- hatvalues(fit)
  sse <- sum(e^2)
  if (centred) {
    sst <- sum((y - mean(y))^2)
    ssr <- sum((fitted(fit) - mean(y))^2)
    dfr <- p - 1
    dft <- n - 1
  } else {
    sst <- sum(y^2)
    ssr <- sum(fitted(fit)^2)
    dfr <- p
    dft <- n
  }
  r2 <- 1 - sse / sst
  f <- (ssr / dfr) / (sse / (n - p))
  cat("case", name, "\n")
  cat("terms", terms, "\n")
  emit("centred", as.integer(centred))
  for (v in names(df)) emit(paste("data", v), df[[v]])
  emit("coef", coef(fit))
  emit("se", s$coefficients[, 2])
  emit("p", s$coefficients[, 4])
  emit("sse", sse)
  emit("ssr", ssr)
  emit("sst", sst)
  emit("df", c(dfr, n - p, dft))
  emit("F", f)
  emit("pF", pf(f, dfr, n - p, lower.tail = FALSE))
  emit("r2", r2)
  emit("adjr2", 1 - dft / (n - p) * (1 - r2))
  emit("sigma", s$sigma)
  emit("hat", h)
  emit("rstandard", rstandard(fit))
  emit("press", sum((e / (1 - h))^2))
  if (!centred) {
    # summary.lm's own figures, which the centred flag must reproduce for a fit through the origin.
    stopifnot(abs(s$r.squared - r2) <= 1e-12 * r2, abs(s$fstatistic[1] - f) <= 1e-9 * f)
  }
  cat("end\n")
}

i <- 1:20
u <- sin(1.7 * i)  # in [-1, 1], no pattern of the model
noise <- cos(2.3 * i)
near <- function(offset, spread, slope) {
  x <- offset + spread * u
  data.frame(y = slope * x + 0.01 * abs(slope * offset) * noise, x = x)
}
case("near300_spread5e-2", near(300, 0.05, 0.8), "b1", FALSE)
case("near300_spread5e-4", near(300, 5e-4, 0.8), "b1", FALSE)
case("near300_spread5e-6", near(300, 5e-6, 0.8), "b1", FALSE)
case("near300_spread5e-8", near(300, 5e-8, 0.8), "b1", FALSE)
case("near_minus2.5e6_spread1", near(-2.5e6, 1, 1e-3), "b1", FALSE)
case("near7.5e-4_spread1e-8", near(7.5e-4, 1e-8, 2e3), "b1", FALSE)
case("near1e10_spread0.5", near(1e10, 0.5, 3e-9), "b1", FALSE)
two <- near(300, 0.05, 0.8)
two$x2 <- i / 20
two$y <- two$y + 2 * two$x2
case("near300_with_a_varying_column", two, c("b1", "b2"), FALSE)

# Simplex centroid in three components, vertices and edge midpoints twice, the centroid typed
# with four decimals (the design of the test ConstantInTheSpanOfTheTerms).
pts <- rbind(c(1, 0, 0), c(0, 1, 0), c(0, 0, 1), c(0.5, 0.5, 0), c(0.5, 0, 0.5), c(0, 0.5, 0.5))
thirds <- data.frame(
  y = c(11, 9.4, 16.4, 15.2, 16.9, 10.3, 11.8, 8.9, 16.1, 14.8, 17.1, 9.9, 13.6),
  a = c(rep(pts[, 1], 2), 0.3333), b = c(rep(pts[, 2], 2), 0.3333), c = c(rep(pts[, 3], 2), 0.3333))
case("mixture_thirds_typed_0.3333", thirds, c("b1", "b2", "b3"), FALSE)

nist <- function(file) {
  d <- read.table(file, skip = 60, col.names = c("y", "x"))
  data.frame(y = as.numeric(d$y), x = as.numeric(d$x))
}
case("NoInt1", nist("NoInt1.dat"), "b1", FALSE)
case("NoInt2", nist("NoInt2.dat"), "b1", FALSE)

# Yarn elongation, Scheffé quadratic (Cornell 2002, as in scheffe_reference.R).
yarn <- data.frame(
  y  = c(11.0, 12.4, 15.0, 14.8, 16.1, 8.8, 10.0, 10.0, 9.7, 11.8, 16.8, 16.0, 17.7, 16.4, 16.6),
  x1 = c(1, 1, 0.5, 0.5, 0.5, 0, 0, 0, 0, 0, 0, 0, 0.5, 0.5, 0.5),
  x2 = c(0, 0, 0.5, 0.5, 0.5, 1, 1, 0.5, 0.5, 0.5, 0, 0, 0, 0, 0),
  x3 = c(0, 0, 0, 0, 0, 0, 0, 0.5, 0.5, 0.5, 1, 1, 0.5, 0.5, 0.5))
case("scheffe_quadratic", yarn, c("b1", "b2", "b3", "b1,2", "b1,3", "b2,3"), TRUE)
# Components with one decimal that add up to 1 in decimal; their Doubles miss 1 by about 1e-16.
x1 <- c(0.1, 0.2, 0.7, 0.3, 0.6, 0.1, 0.4, 0.2, 0.5, 0.3, 0.1, 0.8)
x2 <- c(0.2, 0.7, 0.1, 0.3, 0.1, 0.6, 0.3, 0.2, 0.4, 0.6, 0.8, 0.1)
x3 <- c(0.7, 0.1, 0.2, 0.4, 0.3, 0.3, 0.3, 0.6, 0.1, 0.1, 0.1, 0.1)
tenths <- data.frame(y = 3 * x1 + 5 * x2 + 2 * x3 + 0.2 * cos(1:12), x1 = x1, x2 = x2, x3 = x3)
case("mixture_tenths_linear", tenths, c("b1", "b2", "b3"), TRUE)
# A narrow constrained region (x1 in 0.30-0.34, x2 in 0.20-0.24, x3 the rest, three decimals): the
# Scheffé quadratic's columns are nearly dependent (the fit is ill-conditioned), yet the constant
# lies in their span exactly.
grid <- expand.grid(a = 0:4, b = 0:4)
c1 <- round(0.30 + 0.01 * grid$a, 3)
c2 <- round(0.20 + 0.01 * grid$b, 3)
c3 <- round(1 - c1 - c2, 3)
narrow <- data.frame(y = 10 * c1 + 4 * c2 + 7 * c3 + 30 * c1 * c2 + 0.05 * sin(1:25), x1 = c1, x2 = c2, x3 = c3)
case("mixture_narrow_quadratic", narrow, c("b1", "b2", "b3", "b1,2", "b1,3", "b2,3"), TRUE)
